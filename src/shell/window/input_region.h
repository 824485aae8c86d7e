// The part of the overlay window that takes the mouse, as the window system's own hit test
// (an input shape) holds it: the hit rect in the window's physical pixels, with the same
// edges as the cursor rule (left and top in, right and bottom out).
#pragma once

#include <cstdint>
#include <optional>

#include "shell/core/shell_window.h"
#include "shell/window/hit_rect.h"

namespace kestrel::shell {

struct InputRegion {
  enum class Kind { Nothing, Whole, Rect };
  Kind kind = Kind::Whole;
  // For Rect: whole physical pixels from the window's top-left corner, inside the window.
  int32_t x = 0;
  int32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;

  static InputRegion nothing() { return {.kind = Kind::Nothing}; }
  static InputRegion whole() { return {.kind = Kind::Whole}; }
  bool operator==(const InputRegion&) const = default;
};

// The pixels (u, v) of a window of `inner` size for which cursor_inside(rect, scale, inner,
// u, v) holds: the whole window without a rectangle, nothing when no pixel is inside (a
// rectangle wholly below the window, as while the radio is slid away).
InputRegion input_region(std::optional<HitRect> rect, double scale, PhysicalSize inner);

}  // namespace kestrel::shell
