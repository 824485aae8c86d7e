#include "shell/window/overlay_fit.h"

#include <algorithm>
#include <cmath>

#include "shell/window/position_rules.h"

namespace kestrel::shell {
namespace {

// Below this the radio could not be operated anyway; a broken work area (none, or a few
// pixels while a display is being set up) must not draw it as a dot.
constexpr double kSmallestScale = 0.25;

// Whole logical points of `pixels` less the margin on a display of `scaleFactor`, never
// more than the overlay needs: the bottom-right place then starts on the work area.
double room_points(uint32_t pixels, double scaleFactor) {
  const double room = (static_cast<double>(pixels) - margin_pixels(scaleFactor)) / scaleFactor;
  return std::floor(room + 1e-9);
}

}  // namespace

OverlayFit fit_overlay(const Monitor& monitor) {
  const double s = monitor.scaleFactor;
  if (!(s > 0) || !std::isfinite(s)) return {};
  const double heightRoom = room_points(monitor.workAreaSize.height, s);
  const double widthRoom = room_points(monitor.workAreaSize.width, s);
  if (heightRoom >= kOverlayHeight && widthRoom >= kOverlayWidth) return {};
  // The height is what runs short on the screens we know; the window keeps the radio's
  // proportions, so the scale follows from whichever side is shorter.
  double scale = std::min(heightRoom / kOverlayHeight, widthRoom / kOverlayWidth);
  scale = std::clamp(scale, kSmallestScale, 1.0);
  const int height = static_cast<int>(std::floor(kOverlayHeight * scale + 1e-9));
  const int width = static_cast<int>(std::floor(kOverlayWidth * scale + 1e-9));
  // The panel draws at the scale the window's height gives, so the radio fills the window
  // exactly as it does at full size.
  return {static_cast<double>(height) / kOverlayHeight, width, height};
}

std::optional<OverlayFit> fit_overlay_on(const ShellWindow& window) {
  if (auto current = window.currentMonitor(); current && current.value()) {
    return fit_overlay(*current.value());
  }
  if (auto primary = window.primaryMonitor(); primary && primary.value()) {
    return fit_overlay(*primary.value());
  }
  return std::nullopt;
}

bool lies_within_work_area(const Monitor& monitor, PhysicalPosition position, PhysicalSize outer) {
  const int64_t left = monitor.workAreaPosition.x;
  const int64_t top = monitor.workAreaPosition.y;
  return left <= position.x && top <= position.y &&
         int64_t{position.x} + outer.width <= left + monitor.workAreaSize.width &&
         int64_t{position.y} + outer.height <= top + monitor.workAreaSize.height;
}

}  // namespace kestrel::shell
