// A token bucket: lets `burst` events through at once and `perSecond` a second after that.
// The time comes from the caller (monotonic milliseconds).
#pragma once

#include <algorithm>
#include <optional>

namespace kestrel::cadsim {

class RateLimiter {
 public:
  RateLimiter(double perSecond, double burst) : perSecond_(perSecond), burst_(burst) {}

  // Whether one more event may pass at `nowMs`.
  bool take(double nowMs) {
    tokens_ = last_ ? std::min(burst_, tokens_ + (nowMs - *last_) * perSecond_ / 1000.0) : burst_;
    last_ = nowMs;
    if (tokens_ < 1) return false;
    tokens_ -= 1;
    return true;
  }

 private:
  double perSecond_;
  double burst_;
  double tokens_ = 0;
  std::optional<double> last_;
};

}  // namespace kestrel::cadsim
