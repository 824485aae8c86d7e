// Timers and clocks of the panel's event loop. Logic classes take these as options so
// tests drive time by hand (ManualTime) instead of sleeping.
#pragma once

#include <cstdint>
#include <functional>

namespace kestrel::panel {

using TimerId = uint64_t;

// One-shot and repeating timers on the UI event loop. Callbacks always run later on the
// loop, never inside the call that set them.
class Timers {
 public:
  virtual ~Timers() = default;
  // Runs `callback` once after `delayMs` (0 = on the next turn of the loop).
  virtual TimerId setTimeout(double delayMs, std::function<void()> callback) = 0;
  // Runs `callback` every `intervalMs` until cleared.
  virtual TimerId setInterval(double intervalMs, std::function<void()> callback) = 0;
  // Cancels a pending timer; unknown, fired or already cleared ids are ignored.
  virtual void clear(TimerId id) = 0;
};

// Monotonic milliseconds for audio timing and intervals.
class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual double nowMs() const = 0;
};

// Wall-clock milliseconds since the Unix epoch, for deadlines the server states.
class WallClock {
 public:
  virtual ~WallClock() = default;
  virtual int64_t epochMs() const = 0;
};

}  // namespace kestrel::panel
