// What the shell does with the window system's events on its windows.
#pragma once

#include <string>

#include "shell/core/app_handle.h"
#include "shell/core/shell_window.h"

namespace kestrel::shell {

// Handles one event of the window `label`. Returns true when the window system's own
// action must be prevented (a close request only hides the window).
bool handle_window_event(const AppHandle& app, const std::string& label, WindowEventKind kind);

}  // namespace kestrel::shell
