// One logical press heard through several paths at once. The same physical key can reach
// this program through the X server's raw input, a desktop portal's shortcut and the
// desktop's own key binding calling us over the session bus; the paths arrive in either
// order, overlapping or one after the other. This edge turns them into one press and one
// release, and is the one place where that is decided, so no path needs to know the others.
#pragma once

#include <atomic>
#include <cstdint>

namespace kestrel::shell {

enum class PressSource : uint32_t {
  Tap = 0,     // raw input of the X server (the event tap)
  Grab = 1,    // a key grab of the X server
  Portal = 2,  // the desktop's global-shortcut portal
  Bus = 3,     // a call on our session-bus interface
};

// Another path that starts within this time after the press ended is the same press
// arriving late: a desktop delivers its shortcut a few milliseconds after the X server's
// raw event or before it, never a quarter of a second apart, and nobody toggles the radio
// on and off again that fast through two different paths.
inline constexpr int64_t kEchoWindowMs = 250;

class PressEdge {
 public:
  // `source` went down at `nowMs` (a monotonic clock). True when this starts a new press:
  // no path held it, and it is not a late echo of a press another path just ended.
  // A path's own repeats are ignored.
  bool down(PressSource source, int64_t nowMs);
  // `source` came up. True when this ends the press that down() reported: the last path
  // holding it let go, and the hold was not an echo.
  bool up(PressSource source, int64_t nowMs);
  // Ends the hold of every path. True when a press was reported and not yet ended, so the
  // caller owes its release. The paths' later ups then report nothing.
  bool clear();
  // Forgets the hold of every path without owing a release (a fresh start).
  void reset();
  // A press was reported and its release not yet.
  bool held() const;

 private:
  // One bit per source holding the press, and kEcho while the hold is a late echo whose
  // press and release were already reported.
  static constexpr uint32_t kEcho = 1u << 31;
  std::atomic<uint32_t> holders_{0};
  // When and through which path the last reported press ended: the time in ms shifted
  // left by 8, the source in the low byte; 0 before any.
  std::atomic<uint64_t> lastEnd_{0};
};

}  // namespace kestrel::shell
