// Where global input comes from: a platform's listen-only event tap, seen by the PTT
// logic as a stream of event records. Every platform supplies one; until the X11 tap
// exists, "ptt-tap" runs one that never reports input.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace kestrel::shell {

enum class TapEventType {
  KeyDown,
  KeyUp,
  FlagsChanged,
  OtherMouseDown,
  OtherMouseUp,
  DisabledByTimeout,    // the OS switched the tap off: its callback was too slow
  DisabledByUserInput,  // the OS switched the tap off on the user's behalf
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

class TapSource {
 public:
  virtual ~TapSource() = default;
  // Runs on "ptt-tap": observes global input and hands every event to `sink` on this
  // thread, until stop(). Returns after stop(), including a stop() that came first.
  virtual void run(const TapEventSink& sink) = 0;
  // Any thread, any number of times.
  virtual void stop() = 0;
};

// The stand-in for a platform without a tap yet: waits for stop() and reports nothing.
class NeverReportingTap : public TapSource {
 public:
  void run(const TapEventSink& sink) override;
  void stop() override;

 private:
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopRequested_ = false;
};

}  // namespace kestrel::shell
