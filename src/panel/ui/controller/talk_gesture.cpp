#include "panel/ui/controller/talk_gesture.h"

namespace kestrel::panel {

FloorStep TalkGesture::press(TalkMode mode, bool onAir, bool inTail, double nowMs) {
  held_ = Held::Nothing;
  if (mode == TalkMode::Toggle) return inTail ? FloorStep::Release : FloorStep::Toggle;
  // Back on the key before the tail ran out: the same over, held again. Its release ends it
  // whatever its length, so a stutter never latches the microphone open.
  if (inTail) {
    held_ = Held::Momentary;
    return FloorStep::KeepOver;
  }
  if (mode == TalkMode::Hold) {
    held_ = Held::Momentary;
    // On the air already (the on-screen key latched it): this release ends it.
    return onAir ? FloorStep::None : FloorStep::Request;
  }
  // Tap or hold: a press while latched (or while the request waits) stops, as a toggle does.
  if (onAir) return FloorStep::Release;
  held_ = Held::Undecided;
  pressedAtMs_ = nowMs;
  return FloorStep::Request;
}

FloorStep TalkGesture::release(TalkMode mode, bool onAir, double nowMs) {
  const Held held = held_;
  held_ = Held::Nothing;
  // A denial, a tx_end, a link drop or hiding ended the over already.
  if (mode == TalkMode::Toggle || !onAir) return FloorStep::None;
  if (held == Held::Momentary) return FloorStep::ReleaseAfterTail;
  if (held == Held::Undecided && nowMs - pressedAtMs_ >= TAP_MS) return FloorStep::ReleaseAfterTail;
  return FloorStep::None;
}

}  // namespace kestrel::panel
