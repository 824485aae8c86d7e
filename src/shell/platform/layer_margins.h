// Where a layer surface anchored to the bottom and right edges sits, given as the window's
// top-left corner: the position the rest of the shell (placement, the drag, the position
// file) works with becomes the surface's distances from the right and bottom edges.
#pragma once

#include <cstdint>

namespace kestrel::shell {

// Logical points in the toolkit's global desktop coordinates.
struct LogicalRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

struct LayerMargins {
  int32_t right = 0;
  int32_t bottom = 0;
  bool operator==(const LayerMargins&) const = default;
};

// The margins that put `window` where it says on `output` (the area the compositor anchors
// the surface to). A window reaching past the edges gets negative margins; values are
// clamped to the 32-bit range.
LayerMargins margins_for(const LogicalRect& window, const LogicalRect& output);

}  // namespace kestrel::shell
