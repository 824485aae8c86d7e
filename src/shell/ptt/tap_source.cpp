/*
 * Blocks run() until stop(); the flag stays set, so an earlier stop() makes run() return at once.
 */
#include "shell/ptt/tap_source.h"

namespace kestrel::shell {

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

}  // namespace kestrel::shell
