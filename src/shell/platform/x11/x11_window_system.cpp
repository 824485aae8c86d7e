/*
 * Probes whether an X server can be reached by opening a connection and closing it at once,
 * reporting an unset display separately from a refused one.
 */
#include <X11/Xlib.h>

#include <string>

#include "shell/platform/window_system.h"

namespace kestrel::shell {

Result<void> check_window_system() {
  const std::string name = XDisplayName(nullptr);
  if (name.empty()) return fail("no X display to connect to (DISPLAY is not set)");
  Display* display = XOpenDisplay(nullptr);
  if (!display) return fail("cannot connect to the X display \"" + name + "\"");
  XCloseDisplay(display);
  return {};
}

}  // namespace kestrel::shell
