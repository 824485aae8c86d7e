/*
 * Converts pointer movement, wheel deltas and keys into new volumes or preset indices, and values
 * into rotor angles. A drag starts with KnobDrag::begin, gathers angle through moveTo, and is read
 * by volume() or channel(), which count from the value at its start. The other functions are pure
 * and return a proposal from the value passed in.
 */
#include "panel/ui/controls/knobs/knob_logic.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestrel::panel {
namespace {

double clamp01(double v) {
  return std::clamp(v, 0.0, 1.0);
}

double angleDeg(double dx, double dy) {
  return std::atan2(dy, dx) * 180.0 / std::numbers::pi;
}

int stepChannel(int presetIndex, int count, int step) {
  return wrapChannel(wrapChannel(presetIndex, count) + step, count);
}

}  // namespace

int wrapChannel(int presetIndex, int count) {
  if (count <= 0) return 0;
  // C++ keeps the sign in %, hence the second round: -1 of 6 gives -1, then 5.
  return ((presetIndex % count) + count) % count;
}

double volumeRotorDeg(double volume) {
  return -KNOB_SWEEP_DEG / 2 + clamp01(volume) * KNOB_SWEEP_DEG;
}

double channelRotorDeg(int presetIndex, int count) {
  // The presets spread over the whole sweep: index 1 of 5 is 0.25, or -67.5 degrees. A single
  // preset points straight up, which also avoids dividing by zero.
  const double v = count > 1 ? double(wrapChannel(presetIndex, count)) / (count - 1) : 0.5;
  return -KNOB_SWEEP_DEG / 2 + v * KNOB_SWEEP_DEG;
}

std::optional<KnobDrag> KnobDrag::begin(double centreX, double centreY, double x, double y,
                                        double startValue) {
  const double dx = x - centreX, dy = y - centreY;
  if (std::hypot(dx, dy) < KNOB_DEAD_ZONE_PX) return std::nullopt;
  return KnobDrag(centreX, centreY, angleDeg(dx, dy), startValue);
}

void KnobDrag::moveTo(double x, double y) {
  const double angle = angleDeg(x - centreX_, y - centreY_);
  double step = angle - lastAngleDeg_;
  // atan2 jumps at half a turn. Going from 170 to -170 degrees reads as -340 and becomes the 20
  // really turned.
  if (step > 180) step -= 360;
  if (step <= -180) step += 360;
  turnedDeg_ += step;
  lastAngleDeg_ = angle;
}

double KnobDrag::volume() {
  const double start = clamp01(startValue_);
  // The clamped turn is stored, not just returned. From 0.8 the limit is 54 degrees: after turning
  // 100, going back 27 gives 0.9.
  turnedDeg_ = std::clamp(turnedDeg_, -start * KNOB_SWEEP_DEG, (1 - start) * KNOB_SWEEP_DEG);
  return clamp01(start + turnedDeg_ / KNOB_SWEEP_DEG);
}

std::optional<int> KnobDrag::channel(int count) const {
  if (count <= 0) return std::nullopt;
  // Halves go toward positive infinity: -2.5 steps is -2. The angles come from atan2, so a
  // half turned by hand lands a hair either side of it; the tolerance keeps it a half.
  const int steps = static_cast<int>(std::floor(turnedDeg_ / CHANNEL_STEP_DEG + 0.5 + 1e-9));
  // From preset 1 of 4, a turn of 200 degrees is 3 steps, and index 4 wraps to 0.
  return wrapChannel(static_cast<int>(startValue_) + steps, count);
}

double volumeAfterWheel(double volume, double deltaY) {
  return clamp01(volume + (deltaY < 0 ? VOLUME_STEP : -VOLUME_STEP));
}

std::optional<int> channelAfterWheel(int presetIndex, int count, double deltaY) {
  if (count <= 0) return std::nullopt;
  return stepChannel(presetIndex, count, deltaY < 0 ? 1 : -1);
}

double volumeAfterKey(double volume, KnobKey key) {
  switch (key) {
    case KnobKey::Up:
    case KnobKey::Right:
      return clamp01(volume + VOLUME_STEP);
    case KnobKey::Down:
    case KnobKey::Left:
      return clamp01(volume - VOLUME_STEP);
    case KnobKey::Home:
      // A full-range step, clamped, lands exactly on the end.
      return clamp01(volume - 1);
    case KnobKey::End:
      return clamp01(volume + 1);
  }
  return clamp01(volume);
}

std::optional<int> channelAfterKey(int presetIndex, int count, KnobKey key) {
  if (count <= 0) return std::nullopt;
  switch (key) {
    case KnobKey::Up:
    case KnobKey::Right:
      return stepChannel(presetIndex, count, 1);
    case KnobKey::Down:
    case KnobKey::Left:
      return stepChannel(presetIndex, count, -1);
    default:
      return std::nullopt;
  }
}

}  // namespace kestrel::panel
