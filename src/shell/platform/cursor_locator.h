// Where the mouse cursor is on the desktop, read by the click-through poller on its own
// thread with its own connection to the window system.
#pragma once

#include <memory>

#include "common/result.h"

namespace kestrel::shell {

// Physical pixels of the global desktop: the same space as a window's outer position.
struct CursorPoint {
  double x = 0;
  double y = 0;
};

class CursorLocator {
 public:
  virtual ~CursorLocator() = default;
  // Fails when the window system cannot say (no connection, cursor on another screen).
  virtual Result<CursorPoint> locate() = 0;
};

// The platform's locator. Use it from one thread only.
std::unique_ptr<CursorLocator> make_cursor_locator();

}  // namespace kestrel::shell
