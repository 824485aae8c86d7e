// The desktop asking the program to end (logout, shutdown, a service manager): on Linux the
// signals SIGTERM, SIGINT and SIGHUP. They are turned into a call on the main loop, so the
// program ends in order (the window position saved) instead of being cut off.
#pragma once

#include <functional>
#include <memory>

namespace kestrel::shell {

class TerminationWatch {
 public:
  virtual ~TerminationWatch() = default;
};

// From its creation until it is destroyed, each of those signals runs `onRequest` on the main
// loop (once per signal). Create it on the main thread, once.
std::unique_ptr<TerminationWatch> watch_termination_signals(std::function<void()> onRequest);

}  // namespace kestrel::shell
