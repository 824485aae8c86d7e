// The global-shortcut service on X11: passive key grabs on the root window of a
// connection of its own, read on the main thread.
#pragma once

#include <memory>
#include <string>

#include "shell/platform/global_shortcuts.h"

namespace kestrel::shell {

// Create on the main thread, with the Qt application running there. `displayName` empty:
// the session's display. Without a display every registration fails with the reason.
std::unique_ptr<GlobalShortcutService> make_x11_global_shortcuts(std::string displayName = {});

}  // namespace kestrel::shell
