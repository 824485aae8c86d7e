// The window shaper on X11: a compositing manager is the owner of the _NET_WM_CM_S<screen>
// selection, watched through XFixes on a connection of its own; a cut is the window's
// bounding shape (SHAPE extension).
#pragma once

#include <memory>
#include <string>

#include "shell/platform/window_shaper.h"

namespace kestrel::shell {

// Create on the main thread, with the Qt application running there. `displayName` empty:
// the session's display. Without a display it reports compositing, so nothing is cut.
std::unique_ptr<WindowShaper> make_x11_window_shaper(std::string displayName = {});

}  // namespace kestrel::shell
