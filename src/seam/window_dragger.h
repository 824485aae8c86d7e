// Moving the overlay window with the pointer once the user has pressed on the radio's body
// and moved. One small seam, so the window's way of moving can change with the window
// (a window manager's move, or our own for a window no manager handles).
#pragma once

namespace kestrel::panel {

class WindowDragger {
 public:
  virtual ~WindowDragger() = default;
  // The button is down; (x, y) is where it went down, in global logical pixels. The drag
  // lasts until the button comes up.
  virtual void startDrag(int pressGlobalX, int pressGlobalY) = 0;
};

}  // namespace kestrel::panel
