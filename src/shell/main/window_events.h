// What the shell does with the window system's events on its windows.
#pragma once

#include <string>

#include "shell/core/app_handle.h"

namespace kestrel::shell {

enum class WindowEventKind { Moved, CloseRequested, FocusGained, FocusLost, Other };

// Handles one event of the window `label`. Returns true when the window system's own
// action must be prevented (a close request only hides the window).
bool handle_window_event(const AppHandle& app, const std::string& label, WindowEventKind kind);

}  // namespace kestrel::shell
