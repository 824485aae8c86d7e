// Whether an X server is XWayland, a compositor's X server for X11 applications on a Wayland
// desktop. Include after every Qt header: Xlib's macros clash with Qt's names.
#pragma once

#include <X11/Xlib.h>

namespace kestrel::shell {

// `waylandSession`: start-up's one reading of the session found a Wayland compositor.
inline bool is_xwayland(Display* display, bool waylandSession) {
  // XWayland 23.1 and later name themselves with an extension; before that, a Wayland desktop's
  // X server can only be XWayland.
  int opcode = 0, event = 0, error = 0;
  return XQueryExtension(display, "XWAYLAND", &opcode, &event, &error) || waylandSession;
}

}  // namespace kestrel::shell
