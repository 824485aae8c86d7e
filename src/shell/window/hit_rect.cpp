#include "shell/window/hit_rect.h"

#include <charconv>
#include <cmath>

namespace kestrel::shell {

ClickThroughState& click_through_state() {
  static auto* state = new ClickThroughState;  // outlives the never-joined poller
  return *state;
}

std::string shortest_decimal(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // Fixed notation without a precision is the shortest text that reads back exactly.
  char buffer[400];
  auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (error != std::errc()) return "NaN";
  return std::string(buffer, end);
}

Result<void> set_hit_rect(ClickThroughState& state, const HitRect& rect) {
  std::lock_guard lock(state.hitRectMutex);
  const bool finite = std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) &&
                      std::isfinite(rect.height);
  if (!finite || rect.width <= 0 || rect.height <= 0) {
    state.hitRect.reset();
    return fail("hit rect " + shortest_decimal(rect.width) + "x" + shortest_decimal(rect.height) +
                " at (" + shortest_decimal(rect.x) + ", " + shortest_decimal(rect.y) +
                ") is not a usable rectangle; falling back to the full window");
  }
  // A rectangle partly or wholly outside the window is kept: the panel slides the radio out
  // of view by moving it below the window's bottom edge.
  state.hitRect = rect;
  return {};
}

std::optional<HitRect> current_hit_rect(ClickThroughState& state) {
  std::lock_guard lock(state.hitRectMutex);
  return state.hitRect;
}

bool cursor_inside(std::optional<HitRect> rect, double scale, PhysicalSize inner, double u,
                   double v) {
  double left = 0, top = 0, right = inner.width, bottom = inner.height;
  if (rect) {
    left = rect->x * scale;
    top = rect->y * scale;
    right = rect->width * scale + left;
    bottom = rect->height * scale + top;
  }
  // Every comparison with NaN is false, so a NaN anywhere counts as outside.
  return left <= u && u < right && top <= v && v < bottom;
}

Result<void> apply_ignore_cursor(ClickThroughState& state, ShellWindow& window, bool ignore) {
  // Recorded when the switch runs, not when it is asked for: a switch queued here may run
  // after one queued meanwhile by another thread, and the record must say what the window
  // ended with, or the poller would never correct it.
  return window.setIgnoreCursorEvents(ignore,
                                      [&state, ignore] { state.applied.store(ignore ? 1 : 0); });
}

}  // namespace kestrel::shell
