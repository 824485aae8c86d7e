/*
 * Blocks a thread until another sets a mutex-guarded flag and notifies; a flag set before the wait
 * still counts.
 */
#include "shell/platform/tap_source.h"

namespace kestrel::shell {

bool NeverReportingTap::create() {
  std::lock_guard lock(mutex_);
  // Without this, run() after an earlier stop() would return at once.
  stopRequested_ = false;
  return true;
}

void NeverReportingTap::run(const TapEventSink&) {
  std::unique_lock lock(mutex_);
  stopped_.wait(lock, [this] { return stopRequested_; });
}

void NeverReportingTap::stop() {
  {
    std::lock_guard lock(mutex_);
    stopRequested_ = true;
  }
  stopped_.notify_all();
}

void SteadyRetryWait::sleepFor(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex_);
  // A spurious wake-up does not shorten the delay; only awake_ does, and nothing resets it.
  woken_.wait_for(lock, delay, [this] { return awake_; });
}

void SteadyRetryWait::wake() {
  {
    std::lock_guard lock(mutex_);
    awake_ = true;
  }
  woken_.notify_all();
}

}  // namespace kestrel::shell
