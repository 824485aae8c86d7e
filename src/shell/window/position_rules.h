// The arithmetic and the file format of the overlay's placement, as plain functions over
// displays given as data: where a saved position counts as on screen, where the bottom-right
// corner is, which display a saved place belongs to, and how "window-position.json" is
// written and read.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/shell_window.h"

namespace kestrel::shell {

// The user's place as the file keeps it: the window's outer top-left in physical pixels of
// the desktop, and the name of the display it was on (empty when unknown, as in files of
// earlier versions).
struct SavedPlace {
  PhysicalPosition position;
  std::string output;
  bool operator==(const SavedPlace&) const = default;
};

// The point that must lie on a display for a saved position to be used: the middle of the
// window's top edge, 24 pixels down, so that the part the user grabs is reachable.
PhysicalPosition probe_point(PhysicalPosition saved, PhysicalSize outer);

// The first display, in the order given, whose work area holds `point` (right and bottom
// edges excluded).
const Monitor* monitor_containing(const std::vector<Monitor>& monitors, PhysicalPosition point);

// The display that holds `place` for a window of `outer` size: the display it was saved on,
// when that one is attached and its work area holds the probe point; else, as files without
// a display's name are read, the first display that holds the probe point; none when no
// display does.
const Monitor* monitor_holding(const std::vector<Monitor>& monitors, const SavedPlace& place,
                               PhysicalSize outer);

// 12 points in pixels of a display with `scaleFactor`: rounded half away from zero,
// clamped to 32 bits, 0 for a value that is not a number.
int32_t margin_pixels(double scaleFactor);

// Where the window's outer top-left goes so its bottom-right corner sits 12 points inside
// the bottom-right corner of the display's work area.
PhysicalPosition bottom_right_position(const Monitor& monitor, PhysicalSize outer);

// {"x":1648,"y":412,"output":"DP-1"}: compact, x first, no line break; without "output" when
// the display's name is not known. Earlier versions read `x` and `y` and ignore the rest.
std::string format_saved_position(const SavedPlace& place);

// A JSON object whose `x` and `y` are integers in the signed 32-bit range; `output`, when it
// is a string, names the display; other members are ignored. None for anything else (a
// fraction or an exponent is not an integer).
std::optional<SavedPlace> parse_saved_position(std::string_view text);

}  // namespace kestrel::shell
