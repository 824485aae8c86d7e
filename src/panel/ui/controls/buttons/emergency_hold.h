// The emergency button's hold without the widget: an inactive button activates on any press
// (at release, or after EMER_HOLD_MS when held); an active one cancels only after a full hold.
#pragma once

#include <functional>
#include <optional>

#include "panel/platform/timers.h"

namespace kestrel::panel {

inline constexpr double EMER_HOLD_MS = 1500;

class EmergencyHold {
 public:
  struct Options {
    const MonotonicClock* clock = nullptr;  // required
    std::function<void()> onActivate;
    std::function<void()> onCancel;
  };

  explicit EmergencyHold(Options options) : opts_(std::move(options)) {}

  // The latest inputs; a running hold reads them when it completes or ends.
  void setActive(bool active) { active_ = active; }
  void setDisabled(bool disabled) { disabled_ = disabled; }

  // A press; false when it starts nothing (disabled, or a hold already runs).
  bool begin();
  // A display frame: moves the progress on. True while more frames are wanted.
  bool frame();
  // The release.
  void end();
  // The press went away without a decision (pointer cancelled, focus lost, button removed).
  void abort();

  bool holding() const { return startMs_.has_value(); }
  double progress() const { return progress_; }

 private:
  void stop();

  Options opts_;
  bool active_ = false;
  bool disabled_ = false;
  std::optional<double> startMs_;
  bool consumed_ = false;
  double progress_ = 0;
};

}  // namespace kestrel::panel
