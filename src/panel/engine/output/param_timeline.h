// The audio thread's side of an automatable value: a value now and a short, fixed-size list
// of future events (set-value and linear-ramp), evaluated sample by sample. Times are in
// frames of the output clock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kestrel::panel::engine {

class ParamTimeline {
 public:
  static constexpr size_t kMaxEvents = 32;

  enum class Kind : uint8_t { Set, LinearRamp };

  ParamTimeline() = default;
  explicit ParamTimeline(float value) : value_(value) {}

  // The value at once, from `nowFrame` on; events still to come are dropped.
  void setNow(float value, double nowFrame);
  // Adds an event in time order (after events of the same time). False when full.
  bool insert(Kind kind, float value, double frame, double nowFrame);
  // The value at `frame`. Calls must come with frames that never decrease.
  float valueAt(double frame);
  // True when nothing changes the value from now on.
  bool settled() const { return count_ == 0; }

 private:
  struct Event {
    Kind kind;
    float value;
    double frame;
  };

  float value_ = 0;
  double anchorFrame_ = 0;  // when value_ took effect: where a ramp starts from
  std::array<Event, kMaxEvents> events_{};
  size_t count_ = 0;
};

}  // namespace kestrel::panel::engine
