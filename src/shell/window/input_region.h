// The input region that matches the hit rect: the pixels of the overlay window that take the
// mouse, with the same edges as the cursor rule (left and top in, right and bottom out).
#pragma once

#include <cstdint>
#include <optional>

#include "shell/core/shell_window.h"
#include "shell/platform/input_region.h"
#include "shell/window/hit_rect.h"

namespace kestrel::shell {

// The pixels (u, v) of a window of `inner` size for which cursor_inside(rect, scale, inner,
// u, v) holds: the whole window without a rectangle, nothing when no pixel is inside (a
// rectangle wholly below the window, as while the radio is slid away).
InputRegion input_region(std::optional<HitRect> rect, double scale, PhysicalSize inner);

}  // namespace kestrel::shell
