// One press per run of a desktop portal's Activated signals. The desktops repeat Activated
// while a key is held (GNOME 48: 15-19 a second, KWin 6: 11-12) and send one Deactivated at
// the release; some never send that (KDE for a shortcut run from its settings, GNOME when the
// binding's modifier is let go before its key). Main thread.
#pragma once

#include <cstdint>

namespace kestrel::shell {

// An Activated this long after the run's last one is a new press whose release was lost:
// repeats come within the keyboard's repeat delay (about half a second) of each other.
inline constexpr int64_t kPortalRepeatGapMs = 1000;

class PortalPressRun {
 public:
  struct Step {
    bool release = false;  // the run before ended without its Deactivated: release it first
    bool press = false;    // a new press
  };
  Step activated(int64_t nowMs);
  // True when this ends a press.
  bool deactivated();
  // Ends the run without a Deactivated (the session closed); true when one was held.
  bool end();

 private:
  bool held_ = false;
  int64_t lastMs_ = 0;
};

}  // namespace kestrel::shell
