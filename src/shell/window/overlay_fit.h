// How big the overlay is on a display: the radio at full size wherever it fits, else the
// whole radio at the largest scale that fits the display's work area, less the margin the
// bottom-right place keeps, so that every control stays on the screen.
#pragma once

#include <cstdint>
#include <optional>

#include "shell/core/shell_window.h"

namespace kestrel::shell {

// The overlay at full size, in logical points.
inline constexpr int kOverlayWidth = 240;
inline constexpr int kOverlayHeight = 620;

struct OverlayFit {
  // How the radio is drawn: 1 full size, less when the work area is too small for it.
  double scale = 1.0;
  // The window's size in logical points: the full size times `scale`, in whole points.
  int width = kOverlayWidth;
  int height = kOverlayHeight;
  bool operator==(const OverlayFit&) const = default;
};

// The fit on `monitor`: full size when the window and the 12-point margin fit its work area,
// else the largest whole-point height that does, the width and scale following from it.
OverlayFit fit_overlay(const Monitor& monitor);

// The fit on the display `window` is on, else on the primary display; none without either.
std::optional<OverlayFit> fit_overlay_on(const ShellWindow& window);

// Whether a window at `position` of `outer` size lies wholly in `monitor`'s work area.
bool lies_within_work_area(const Monitor& monitor, PhysicalPosition position, PhysicalSize outer);

}  // namespace kestrel::shell
