// The seam between the radio panel and the shell: commands invoked by name with JSON
// arguments, and named shell events. Both sides see only these interfaces, so the
// transport could become a real IPC channel without either side changing.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "common/completion.h"
#include "common/result.h"

namespace kestrel::shell {

// Key order is part of every wire form ({"kind":…,"code":…}), so the channel keeps it.
using Json = nlohmann::ordered_json;

using EventHandler = std::function<void(const Json& payload)>;
// Ends one subscription. Calling it again, or after the channel has gone, does nothing.
using Unlisten = std::function<void()>;

// What the panel holds of the shell. Called on the UI thread; every completion runs
// later on the UI thread, never inside the call.
class CommandChannel {
 public:
  virtual ~CommandChannel() = default;
  // Completes with the command's JSON result, or its error text.
  virtual void invoke(const std::string& command, const Json& args, Completion<Json> done) = 0;
  // Subscribes `handler` to `event`; completes with the operation that ends the subscription.
  // The handler is called on the UI thread, once per event, from the moment `done` runs.
  virtual void listen(const std::string& event, EventHandler handler,
                      Completion<Unlisten> done) = 0;
};

// How the shell's own code sends events to the panel.
class EventEmitter {
 public:
  virtual ~EventEmitter() = default;
  // Callable from any thread (named so, not "emit", which Qt takes for a macro). The panel's
  // listeners receive events on the UI thread in the order of the emit calls. Fails when the UI
  // thread cannot be reached.
  virtual Result<void> emitEvent(const std::string& event, const Json& payload) = 0;
};

}  // namespace kestrel::shell
