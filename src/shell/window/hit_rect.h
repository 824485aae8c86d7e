// Click-through by hit rect: the radio panel reports where the radio is in the window, and
// the window takes the mouse only while the cursor is over it. This holds the shared state
// (the rectangle and the last setting applied to the window) and the rules over it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "common/result.h"
#include "shell/core/shell_window.h"

namespace kestrel::shell {

// In the window's logical points, origin at its top-left corner.
struct HitRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

struct ClickThroughState {
  // Empty means the full window.
  std::optional<HitRect> hitRect;
  std::mutex hitRectMutex;
  // The last ignore-the-mouse setting applied successfully: -1 none yet, else 0 or 1.
  std::atomic<int> applied{-1};
};

// The process's one instance. Never destroyed: "overlay-cursor" is never joined.
ClickThroughState& click_through_state();

// Stores a usable rectangle; anything else empties the store (full window) and fails with
// "hit rect {w}x{h} at ({x}, {y}) is not a usable rectangle; falling back to the full window".
Result<void> set_hit_rect(ClickThroughState& state, const HitRect& rect);
std::optional<HitRect> current_hit_rect(ClickThroughState& state);

// A number in its shortest decimal form that reads back to the same value: 240, not 240.0,
// and never in exponent notation.
std::string shortest_decimal(double value);

// Whether a cursor at (u, v) physical pixels from the window's top-left corner is over the
// radio: the hit rect scaled by `scale`, or the whole inner size when there is none. Right
// and bottom edges are outside, and so is anything compared with a value that is not a number.
bool cursor_inside(std::optional<HitRect> rect, double scale, PhysicalSize inner, double u,
                   double v);

// Switches the window's mouse handling and records it as applied once the switch has run.
Result<void> apply_ignore_cursor(ClickThroughState& state, ShellWindow& window, bool ignore);

}  // namespace kestrel::shell
