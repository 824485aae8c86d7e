// The shell's entry: registers the shell's services, state, command table, start-up hook
// and window-event handler, creates the overlay window and runs the event loop.
#pragma once

namespace kestrel::shell {

// Runs the overlay until it quits. Returns the process's exit status; throws
// std::runtime_error when the application cannot be built or started.
int run_application();

}  // namespace kestrel::shell
