// The LCD's one blink pattern: full opacity for the first half of each period, 12 % for the
// second half, switching without a fade. Periods: body and foot 0.45 s, the EMER flag 0.5 s.
#pragma once

#include <cmath>

namespace kestrel::panel {

inline constexpr double kPanelBlinkPeriodMs = 450;
inline constexpr double kEmerBlinkPeriodMs = 500;
inline constexpr double kBlinkDimOpacity = 0.12;

// Opacity `elapsedMs` after the blinking began.
inline double blinkOpacity(double elapsedMs, double periodMs) {
  const double phase = std::fmod(std::fmax(0.0, elapsedMs), periodMs);
  return phase < periodMs / 2 ? 1.0 : kBlinkDimOpacity;
}

// Milliseconds from `elapsedMs` to the next switch of the pattern.
inline double msToNextBlink(double elapsedMs, double periodMs) {
  const double half = periodMs / 2;
  const double phase = std::fmod(std::fmax(0.0, elapsedMs), half);
  return half - phase;
}

}  // namespace kestrel::panel
