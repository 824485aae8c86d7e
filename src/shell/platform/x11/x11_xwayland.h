// Whether an X server is XWayland, a compositor's X server for X11 applications on a Wayland
// desktop. Include after every Qt header: Xlib's macros clash with Qt's names.
#pragma once

#include <X11/Xlib.h>

#include "shell/platform/session_kind.h"

namespace kestrel::shell {

inline bool is_xwayland(Display* display) {
  // XWayland 23.1 and later name themselves with an extension; before that, the session's
  // own variables say the desktop is a Wayland one, whose X server can only be XWayland.
  int opcode = 0, event = 0, error = 0;
  return XQueryExtension(display, "XWAYLAND", &opcode, &event, &error) ||
         !x11_input_hears_every_window();
}

}  // namespace kestrel::shell
