// The radio's drag as the overlay window sees it: the panel asks this to move the window, and
// it hands the request to the window's way of moving (the window system's, or a layer
// surface's own) and counts it. A press and release with a drag between them is no click,
// however the window's position reads afterwards: a layer surface moves by its margins and
// keeps its position at the output's corner.
#pragma once

#include "seam/window_dragger.h"

namespace kestrel::shell {

class DragWatch : public panel::WindowDragger {
 public:
  // Where the drags go; none: they are counted and go nowhere.
  void follow(panel::WindowDragger* mover) { mover_ = mover; }

  void startDrag(int pressGlobalX, int pressGlobalY) override {
    ++drags_;
    if (mover_) mover_->startDrag(pressGlobalX, pressGlobalY);
  }

  // Drags begun so far: two readings that differ have a drag between them.
  unsigned drags() const { return drags_; }

 private:
  panel::WindowDragger* mover_ = nullptr;
  unsigned drags_ = 0;
};

}  // namespace kestrel::shell
