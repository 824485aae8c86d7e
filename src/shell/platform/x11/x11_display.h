// An Xlib connection that closes when its owner goes. Include after every Qt header: Xlib's
// macros clash with Qt's names.
#pragma once

#include <X11/Xlib.h>

#include <memory>

namespace kestrel::shell {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

}  // namespace kestrel::shell
