// Hand-driven time for unit tests: timers, a monotonic clock and a wall clock that move
// only when the test calls advance().
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "panel/platform/timers.h"

namespace kestrel::panel::testing {

class ManualTime : public Timers, public MonotonicClock, public WallClock {
 public:
  explicit ManualTime(int64_t wallStartMs = 1'700'000'000'000) : wallStartMs_(wallStartMs) {}

  TimerId setTimeout(double delayMs, std::function<void()> callback) override {
    return add(delayMs, 0, std::move(callback));
  }
  TimerId setInterval(double intervalMs, std::function<void()> callback) override {
    return add(intervalMs, intervalMs, std::move(callback));
  }
  void clear(TimerId id) override { pending_.erase(id); }

  double nowMs() const override { return nowMs_; }
  int64_t epochMs() const override { return wallStartMs_ + static_cast<int64_t>(nowMs_); }

  // Moves time forward by `ms`, firing every timer that falls due, in due order, each
  // with the clocks reading its due time.
  void advance(double ms) {
    const double until = nowMs_ + ms;
    for (;;) {
      auto next = nextDue(until);
      if (next == pending_.end()) break;
      nowMs_ = next->second.due;
      Pending fired = next->second;
      if (fired.interval > 0) {
        next->second.due += fired.interval;
      } else {
        pending_.erase(next);
      }
      ++firedCount_;
      fired.callback();
    }
    nowMs_ = until;
  }

  // Runs what is due now (timeouts of 0 ms included) without moving time.
  void runDue() { advance(0); }

  size_t pendingCount() const { return pending_.size(); }
  // Timer callbacks run so far: the work the UI thread would have woken for.
  size_t firedCount() const { return firedCount_; }

 private:
  struct Pending {
    double due;
    double interval;
    uint64_t order;
    std::function<void()> callback;
  };

  TimerId add(double delayMs, double interval, std::function<void()> callback) {
    const TimerId id = nextId_++;
    pending_[id] = Pending{nowMs_ + std::max(0.0, delayMs), interval, id, std::move(callback)};
    return id;
  }

  std::map<TimerId, Pending>::iterator nextDue(double until) {
    auto best = pending_.end();
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
      if (it->second.due > until) continue;
      if (best == pending_.end() || it->second.due < best->second.due) best = it;
    }
    return best;
  }

  double nowMs_ = 0;
  int64_t wallStartMs_;
  std::map<TimerId, Pending> pending_;
  TimerId nextId_ = 1;
  size_t firedCount_ = 0;
};

}  // namespace kestrel::panel::testing
