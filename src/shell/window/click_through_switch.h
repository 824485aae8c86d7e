// How the overlay lets clicks through outside the radio. Where the window system has input
// shapes, its own hit test does it from the hit rect; elsewhere "overlay-cursor" polls the
// cursor and switches the whole window (cursor_poller.h). The commands reach either here.
#pragma once

#include "common/result.h"

namespace kestrel::shell {

class ClickThroughSwitch {
 public:
  virtual ~ClickThroughSwitch() = default;
  // The hit-rect store changed. Any thread.
  virtual void hitRectChanged() = 0;
  // "set_click_through": the whole window ignores the mouse (true) or takes it (false) until
  // the window's input is worked out again from the hit rect. Any thread.
  virtual Result<void> force(bool ignore) = 0;
};

}  // namespace kestrel::shell
