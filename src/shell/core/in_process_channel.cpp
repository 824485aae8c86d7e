#include "shell/core/in_process_channel.h"

#include <vector>

namespace kestrel::shell {

InProcessChannel::InProcessChannel(PostToUi post) : post_(std::move(post)) {}

void InProcessChannel::invoke(const std::string& command, const Json& args, Completion<Json> done) {
  std::optional<Result<Json>> outcome = commands_.dispatch(command, args);
  Result<Json> result =
      outcome ? std::move(*outcome) : Result<Json>(fail("Command " + command + " not found"));
  if (!done) return;
  // When the loop is gone nothing is left to complete into.
  (void)post(
      [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
}

void InProcessChannel::listen(const std::string& event, EventHandler handler,
                              Completion<Unlisten> done) {
  // The listener joins on the UI loop together with the arrival of its Unlisten, so an
  // owner that has gone by then can end it before a single event reaches it.
  std::weak_ptr<Listeners> weak = listeners_;
  bool queued = post([weak, event, handler = std::move(handler), done = std::move(done)]() {
    auto listeners = weak.lock();
    if (!listeners) {
      if (done) done(fail("the shell is gone"));
      return;
    }
    const uint64_t id = listeners->nextId++;
    listeners->byId.emplace(id, Listeners::Entry{event, handler});
    Unlisten unlisten = [weak, id] {
      if (auto alive = weak.lock()) alive->byId.erase(id);
    };
    if (done) done(std::move(unlisten));
  });
  (void)queued;
}

Result<void> InProcessChannel::emitEvent(const std::string& event, const Json& payload) {
  std::weak_ptr<Listeners> weak = listeners_;
  bool queued = post([weak, event, payload] {
    if (auto listeners = weak.lock()) deliver(*listeners, event, payload);
  });
  if (!queued) return fail("event loop unavailable");
  return {};
}

void InProcessChannel::close() {
  const std::lock_guard lock(postMutex_);
  closed_ = true;
}

bool InProcessChannel::post(std::function<void()> task) {
  const std::lock_guard lock(postMutex_);
  return !closed_ && post_(std::move(task));
}

void InProcessChannel::deliver(Listeners& listeners, const std::string& event,
                               const Json& payload) {
  // A handler may end its own or another subscription: walk a snapshot of the ids and
  // skip any that has gone by its turn.
  std::vector<uint64_t> ids;
  for (const auto& [id, entry] : listeners.byId) {
    if (entry.event == event) ids.push_back(id);
  }
  for (uint64_t id : ids) {
    auto it = listeners.byId.find(id);
    if (it == listeners.byId.end()) continue;
    EventHandler handler = it->second.handler;  // survives an Unlisten from inside itself
    if (handler) handler(payload);
  }
}

}  // namespace kestrel::shell
