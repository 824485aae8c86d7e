/*
 * Evaluates an automated value from a time-sorted event list: insertion keeps the order, and
 * evaluation folds events already reached into the current value and anchor, from which a leading
 * ramp is interpolated.
 */
#include "panel/engine/output/param_timeline.h"

#include <algorithm>

namespace kestrel::panel::engine {

void ParamTimeline::setNow(float value, double nowFrame) {
  value_ = value;
  anchorFrame_ = nowFrame;
  count_ = 0;
}

bool ParamTimeline::insert(Kind kind, float value, double frame, double nowFrame) {
  if (count_ == kMaxEvents) return false;
  // A ramp with nothing before it starts where the timeline stands when it is asked for.
  if (count_ == 0) anchorFrame_ = std::max(anchorFrame_, nowFrame);
  size_t at = count_;
  // The strict comparison keeps equal times in insertion order, so the last one inserted wins.
  while (at > 0 && events_[at - 1].frame > frame) {
    events_[at] = events_[at - 1];
    --at;
  }
  events_[at] = Event{kind, value, frame};
  ++count_;
  return true;
}

float ParamTimeline::valueAt(double frame) {
  size_t passed = 0;
  while (passed < count_ && events_[passed].frame <= frame) {
    value_ = events_[passed].value;
    anchorFrame_ = events_[passed].frame;
    ++passed;
  }
  if (passed > 0) {
    std::copy(events_.begin() + static_cast<std::ptrdiff_t>(passed),
              events_.begin() + static_cast<std::ptrdiff_t>(count_), events_.begin());
    count_ -= passed;
  }
  // A pending Set changes nothing before its frame, and a ramp queued behind it waits too.
  if (count_ == 0 || events_[0].kind != Kind::LinearRamp) return value_;
  const Event& ramp = events_[0];
  const double span = ramp.frame - anchorFrame_;
  if (span <= 0) return ramp.value;
  // From 0 anchored at frame 100, a ramp to 1 at frame 300 gives 0.5 at frame 200.
  const double progress = (frame - anchorFrame_) / span;
  return static_cast<float>(value_ + (ramp.value - value_) * progress);
}

}  // namespace kestrel::panel::engine
