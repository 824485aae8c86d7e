// The arithmetic and the file format of the overlay's placement, as plain functions over
// displays given as data: where a saved position counts as on screen, where the bottom-right
// corner is, and how "window-position.json" is written and read.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/shell_window.h"

namespace kestrel::shell {

// The point that must lie on a display for a saved position to be used: the middle of the
// window's top edge, 24 pixels down, so that the part the user grabs is reachable.
PhysicalPosition probe_point(PhysicalPosition saved, PhysicalSize outer);

// The first display, in the order given, whose work area holds `point` (right and bottom
// edges excluded).
const Monitor* monitor_containing(const std::vector<Monitor>& monitors, PhysicalPosition point);

// 12 points in pixels of a display with `scaleFactor`: rounded half away from zero,
// clamped to 32 bits, 0 for a value that is not a number.
int32_t margin_pixels(double scaleFactor);

// Where the window's outer top-left goes so its bottom-right corner sits 12 points inside
// the bottom-right corner of the display's work area.
PhysicalPosition bottom_right_position(const Monitor& monitor, PhysicalSize outer);

// {"x":1648,"y":412}: compact, x first, no line break.
std::string format_saved_position(PhysicalPosition position);

// A JSON object whose `x` and `y` are integers in the signed 32-bit range; other members
// are ignored. None for anything else (a fraction or an exponent is not an integer).
std::optional<PhysicalPosition> parse_saved_position(std::string_view text);

}  // namespace kestrel::shell
