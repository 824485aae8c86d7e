// Where global input comes from: a platform's listen-only event tap, seen by the PTT
// logic as a stream of event records, plus the steps the tap loop drives it through
// (permission, creation, running, stopping, tear-down).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace kestrel::shell {

enum class TapEventType {
  KeyDown,
  KeyUp,
  FlagsChanged,
  OtherMouseDown,
  OtherMouseUp,
  DisabledByTimeout,    // the OS switched the tap off: its callback was too slow
  DisabledByUserInput,  // the OS switched the tap off on the user's behalf
  ConnectionLost,       // the display server connection the tap listened on went away
  Other,
};

// One event as the tap reports it, in the macOS numbering the binding model uses: key
// codes are virtual key codes, buttons are zero-based (3 = button 4), flags carry the
// device-dependent modifier bits.
struct TapEvent {
  TapEventType type = TapEventType::Other;
  int64_t keycode = 0;
  int64_t button = 0;
  uint64_t flags = 0;
};

// The device-dependent Right Shift bit of a flags-changed event.
inline constexpr uint64_t kRightShiftFlag = 0x4;

// What the source does after handing over an event.
enum class TapVerdict {
  Continue,
  // Tear the tap down and build a new one later: the OS disabled it.
  Reinstall,
};

using TapEventSink = std::function<TapVerdict(const TapEvent&)>;

// A platform's tap, driven by the tap loop on "ptt-tap". Only stop() is called from other
// threads.
class TapSource {
 public:
  virtual ~TapSource() = default;
  // Whether this process may observe global input now. With `prompt` (once, when the loop
  // starts) the platform may also tell the user what it needs.
  virtual bool permitted(bool prompt) = 0;
  // Logged once when the loop starts without permission: what the user has to change.
  virtual std::string permissionMissingMessage() const = 0;
  // Builds a tap; false when it cannot be built now.
  virtual bool create() = 0;
  // Hands every event of the created tap to `sink` on this thread until stop() or until
  // the sink answers Reinstall. A stop() since create() makes it return at once.
  virtual void run(const TapEventSink& sink) = 0;
  // Any thread, any number of times, also while the tap is being torn down.
  virtual void stop() = 0;
  // Releases what create() built.
  virtual void tearDown() = 0;
};

// The stand-in for a platform without a tap: always permitted, waits for stop() and
// reports nothing.
class NeverReportingTap : public TapSource {
 public:
  bool permitted(bool) override { return true; }
  std::string permissionMissingMessage() const override { return {}; }
  bool create() override;
  void run(const TapEventSink& sink) override;
  void stop() override;
  void tearDown() override {}

 private:
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopRequested_ = false;
};

// The tap loop's pause between attempts.
class TapRetryWait {
 public:
  virtual ~TapRetryWait() = default;
  // Waits `delay`, or less once wake() has been called.
  virtual void sleepFor(std::chrono::milliseconds delay) = 0;
  // Any thread: ends the current wait and every later one at once (the loop is stopping).
  virtual void wake() = 0;
};

// The real pause: a condition variable with a deadline.
class SteadyRetryWait : public TapRetryWait {
 public:
  void sleepFor(std::chrono::milliseconds delay) override;
  void wake() override;

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  bool awake_ = false;
};

}  // namespace kestrel::shell
