/*
 * Folds repeated Activated signals into single presses, using a held flag and the time of the
 * latest signal.
 */
#include "shell/ptt/desktop/portal_press_run.h"

namespace kestrel::shell {

PortalPressRun::Step PortalPressRun::activated(int64_t nowMs) {
  const bool wasHeld = held_;
  const bool repeat = wasHeld && nowMs - lastMs_ < kPortalRepeatGapMs;
  held_ = true;
  // Repeats move this on too: signals at 0, 600 and 1200 ms stay one press.
  lastMs_ = nowMs;
  if (repeat) return {};
  return {.release = wasHeld, .press = true};
}

bool PortalPressRun::deactivated() {
  return end();
}

bool PortalPressRun::end() {
  const bool wasHeld = held_;
  held_ = false;
  return wasHeld;
}

}  // namespace kestrel::shell
