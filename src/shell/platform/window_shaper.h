// Translucent windows on a desktop that may not blend them. Where no compositing manager
// runs, the transparent pixels of a window show black; cutting the window down to what it
// draws stands in for blending there. One implementation per OS; a desktop that always
// blends reports compositing and is never asked to cut.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "common/result.h"

namespace kestrel::shell {

// Part of a window in native pixels, from the window's top-left corner.
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PixelRect&) const = default;
};

class WindowShaper {
 public:
  virtual ~WindowShaper() = default;
  // True while a compositing manager blends the screen's windows.
  virtual bool compositing() const = 0;
  // Calls `changed` on the main thread after each change of compositing(); replaces the
  // watcher given before.
  virtual void watchCompositing(std::function<void()> changed) = 0;
  // Shows only `rects` of the window (none: nothing of it). Main thread.
  virtual Result<void> cut(std::uintptr_t nativeWindow, const std::vector<PixelRect>& rects) = 0;
  // Shows the whole window again. Main thread.
  virtual Result<void> uncut(std::uintptr_t nativeWindow) = 0;
};

}  // namespace kestrel::shell
