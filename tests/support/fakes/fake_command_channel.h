// A shell command channel for panel tests: records every invocation, answers from a table
// (null for commands it does not know), and lets the test emit shell events. Completions run
// through the test's timers, like the real channel's.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "panel/platform/timers.h"
#include "seam/command_channel.h"

namespace kestrel::panel::testing {

class FakeCommandChannel : public shell::CommandChannel {
 public:
  explicit FakeCommandChannel(Timers& timers) : timers_(timers) {}

  struct Invocation {
    std::string command;
    shell::Json args;
  };

  void invoke(const std::string& command, const shell::Json& args,
              Completion<shell::Json> done) override {
    invocations.push_back({command, args});
    Result<shell::Json> answer = shell::Json(nullptr);
    if (auto it = errors.find(command); it != errors.end()) answer = fail(it->second);
    if (auto it = results.find(command); it != results.end()) answer = it->second;
    timers_.setTimeout(0, [done, answer] { done(answer); });
  }

  void listen(const std::string& event, shell::EventHandler handler,
              Completion<shell::Unlisten> done) override {
    const size_t id = nextListener_++;
    listeners_[id] = {event, std::move(handler)};
    timers_.setTimeout(
        0, [this, id, done] { done(shell::Unlisten([this, id] { listeners_.erase(id); })); });
  }

  // Delivers a shell event to every listener of it.
  void emit(const std::string& event, const shell::Json& payload = nullptr) {
    auto copy = listeners_;
    for (auto& [id, listener] : copy) {
      if (listener.first == event && listeners_.count(id)) listener.second(payload);
    }
  }

  size_t listenerCount() const { return listeners_.size(); }

  std::vector<std::string> commands() const {
    std::vector<std::string> names;
    for (const auto& i : invocations) names.push_back(i.command);
    return names;
  }

  std::map<std::string, shell::Json> results;
  std::map<std::string, std::string> errors;
  std::vector<Invocation> invocations;

 private:
  Timers& timers_;
  std::map<size_t, std::pair<std::string, shell::EventHandler>> listeners_;
  size_t nextListener_ = 0;
};

}  // namespace kestrel::panel::testing
