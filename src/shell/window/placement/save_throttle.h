// The move throttle: a drag sends a stream of moves, and the position file is written for
// the first of them and then at most once per 500 ms. Nothing is scheduled for the end of a
// drag; the last position is written by a later move or by quit.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

namespace kestrel::shell {

class SaveThrottle {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::milliseconds kInterval{500};

  explicit SaveThrottle(Clock now = std::chrono::steady_clock::now) : now_(std::move(now)) {}

  // True when this move should save; it then counts as the last save. The lock is held only
  // for the check and the store, never while the file is written.
  bool claim() {
    std::lock_guard lock(mutex_);
    const auto now = now_();
    if (last_ && now - *last_ < kInterval) return false;
    last_ = now;
    return true;
  }

 private:
  Clock now_;
  std::mutex mutex_;
  std::optional<std::chrono::steady_clock::time_point> last_;
};

}  // namespace kestrel::shell
