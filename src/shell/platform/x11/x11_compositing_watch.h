// The compositing watch on X11: a compositing manager owns the _NET_WM_CM_S<screen>
// selection, whose owner is watched through XFixes on a connection of its own.
#pragma once

#include <memory>
#include <string>

#include "shell/platform/compositing_watch.h"

namespace kestrel::shell {

// Create on the main thread, with the Qt application running there. `displayName` empty:
// the session's display. Without a display it reports compositing, so nothing is cut.
std::unique_ptr<CompositingWatch> make_x11_compositing_watch(std::string displayName = {});

}  // namespace kestrel::shell
