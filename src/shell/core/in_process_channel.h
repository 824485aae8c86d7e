// The command channel and event emitter when panel and shell share one process: commands
// run on the calling thread and complete through the UI loop; events are queued to the
// UI loop from any thread and delivered there in the order they were emitted.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "seam/command_channel.h"
#include "shell/core/command_table.h"

namespace kestrel::shell {

class InProcessChannel : public CommandChannel, public EventEmitter {
 public:
  // Queues a task to the UI thread, first in first out, from any thread; false when the
  // loop can no longer be reached.
  using PostToUi = std::function<bool(std::function<void()>)>;

  explicit InProcessChannel(PostToUi post);

  // The table the modules register into before the loop starts.
  CommandTable& commands() { return commands_; }

  void invoke(const std::string& command, const Json& args, Completion<Json> done) override;
  void listen(const std::string& event, EventHandler handler, Completion<Unlisten> done) override;
  Result<void> emitEvent(const std::string& event, const Json& payload) override;

  // Cuts the channel off the UI loop, for the end of the process: once it returns, no thread
  // is posting to the loop and none will (emits fail, completions are dropped). "ptt-emit" is
  // never joined and may emit at any moment; without this it could post into an application
  // object that is being destroyed.
  void close();

 private:
  bool post(std::function<void()> task);

  // Touched on the UI thread only; queued tasks hold it weakly so that a task or an
  // Unlisten that outlives the channel does nothing.
  struct Listeners {
    struct Entry {
      std::string event;
      EventHandler handler;
    };
    std::map<uint64_t, Entry> byId;  // ids grow, so this is also subscription order
    uint64_t nextId = 1;
  };

  static void deliver(Listeners& listeners, const std::string& event, const Json& payload);

  std::mutex postMutex_;  // held while posting, so close() waits for a post under way
  bool closed_ = false;   // guarded by postMutex_
  PostToUi post_;
  CommandTable commands_;
  std::shared_ptr<Listeners> listeners_ = std::make_shared<Listeners>();
};

}  // namespace kestrel::shell
