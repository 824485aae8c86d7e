// The knobs' maths without the widgets: turning by dragging round the cap, the wheel, the
// arrow keys, and where each pointer sits.
#pragma once

#include <optional>

namespace kestrel::panel {

inline constexpr double VOLUME_STEP = 0.05;
inline constexpr double KNOB_SWEEP_DEG = 270;
inline constexpr double CHANNEL_STEP_DEG = 60;
inline constexpr double KNOB_DEAD_ZONE_PX = 6;

// `presetIndex` wrapped into a list of `count` presets; 0 when there are none.
int wrapChannel(int presetIndex, int count);

// Rotor angles in degrees, 0 straight up and positive clockwise.
double volumeRotorDeg(double volume);
double channelRotorDeg(int presetIndex, int count);

// One drag round a knob's centre, in screen coordinates (y downward, so clockwise turning
// raises the angle). It adds up how far the pointer has turned, whatever its laps.
class KnobDrag {
 public:
  // None when the press is too near the centre for its angle to mean anything.
  static std::optional<KnobDrag> begin(double centreX, double centreY, double x, double y,
                                       double startValue);

  void moveTo(double x, double y);
  double turnedDeg() const { return turnedDeg_; }
  double startValue() const { return startValue_; }

  // The volume for the drag so far. Turning past either end is forgotten at once, so that
  // turning back takes effect from the end, not from where the pointer wandered.
  double volume();
  // The channel the drag has reached; none when there are no presets.
  std::optional<int> channel(int count) const;

 private:
  KnobDrag(double centreX, double centreY, double angleDeg, double startValue)
      : centreX_(centreX), centreY_(centreY), lastAngleDeg_(angleDeg), startValue_(startValue) {}

  double centreX_, centreY_;
  double lastAngleDeg_;
  double turnedDeg_ = 0;
  double startValue_;
};

// Wheel events carry the vertical delta with scrolling up negative; up turns the knob up,
// anything else (no vertical movement included) turns it down.
double volumeAfterWheel(double volume, double deltaY);
std::optional<int> channelAfterWheel(int presetIndex, int count, double deltaY);

enum class KnobKey { Up, Down, Left, Right, Home, End };
double volumeAfterKey(double volume, KnobKey key);
// Home and End do not move the channel: none for them and when there are no presets.
std::optional<int> channelAfterKey(int presetIndex, int count, KnobKey key);

}  // namespace kestrel::panel
