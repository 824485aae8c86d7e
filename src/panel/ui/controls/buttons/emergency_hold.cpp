#include "panel/ui/controls/buttons/emergency_hold.h"

#include <algorithm>

namespace kestrel::panel {

bool EmergencyHold::begin() {
  if (disabled_ || startMs_) return false;
  startMs_ = opts_.clock->nowMs();
  consumed_ = false;
  progress_ = 0;
  return true;
}

bool EmergencyHold::frame() {
  if (!startMs_ || consumed_) return false;
  progress_ = std::min(1.0, (opts_.clock->nowMs() - *startMs_) / EMER_HOLD_MS);
  if (progress_ < 1) return true;
  consumed_ = true;
  // The ring stays full until the release; the decision is made now.
  if (active_) {
    if (opts_.onCancel) opts_.onCancel();
  } else if (opts_.onActivate) {
    opts_.onActivate();
  }
  return false;
}

void EmergencyHold::end() {
  if (!startMs_) return;
  const bool consumed = consumed_;
  stop();
  // A short press raises an emergency but never cancels one.
  if (!consumed && !active_ && opts_.onActivate) opts_.onActivate();
}

void EmergencyHold::abort() {
  stop();
}

void EmergencyHold::stop() {
  startMs_.reset();
  consumed_ = false;
  progress_ = 0;
}

}  // namespace kestrel::panel
