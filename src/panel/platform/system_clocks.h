// The process's real clocks.
#pragma once

#include "panel/platform/timers.h"

namespace kestrel::panel {

class SteadyClock : public MonotonicClock {
 public:
  double nowMs() const override;
};

class SystemWallClock : public WallClock {
 public:
  int64_t epochMs() const override;
};

}  // namespace kestrel::panel
