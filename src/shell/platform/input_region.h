// The part of a window that takes the mouse, as the window system's own hit test (an input
// shape) holds it; the rest lets clicks through to whatever lies beneath.
#pragma once

#include <cstdint>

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

}  // namespace kestrel::shell
