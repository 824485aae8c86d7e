// The window system's own hit test for a window: the part of it that takes the mouse, the
// rest letting clicks through to whatever lies beneath. X11: the SHAPE extension's input
// shape, sent on the UI toolkit's own connection so that it is ordered with the toolkit's
// requests for the same window (map, unmap, re-creation).
#pragma once

#include <cstdint>
#include <memory>

#include "common/result.h"
#include "shell/platform/input_region.h"

namespace kestrel::shell {

class InputShape {
 public:
  virtual ~InputShape() = default;
  // `nativeWindow` is ShellWindow::nativeHandle(). UI thread only.
  virtual Result<void> set(std::uintptr_t nativeWindow, const InputRegion& region) = 0;
  // Whether the window system forgets the shape with each frame the window shows, unless it
  // has seen the shape change since the last (XWayland under mutter 43).
  virtual bool forgottenWithEachFrame() const { return false; }
  // Sends the region last set again, changed as little as such a window system needs to see
  // a change. Where the shape is not forgotten, nothing to do.
  virtual Result<void> renew(std::uintptr_t nativeWindow, const InputRegion& region) {
    (void)nativeWindow, (void)region;
    return {};
  }
};

// None where the window system has no input shapes: there the cursor is polled instead.
// Call on the UI thread once the toolkit's application exists. `waylandSession`: start-up
// found a Wayland compositor, so an X server can only be its XWayland.
std::unique_ptr<InputShape> make_input_shape(bool waylandSession);

}  // namespace kestrel::shell
