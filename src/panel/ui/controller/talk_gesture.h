// How the global push-to-talk key's presses and releases key the radio in each talk mode:
// "toggle" (each press starts or stops), "hold" (talk while held) and "tap or hold" (a
// quick tap latches, a longer hold is momentary). The controller carries out what it says.
#pragma once

#include "seam/talk_mode.h"

namespace kestrel::panel {

// A press released sooner than this latches in "tap or hold".
inline constexpr double TAP_MS = 400;
// A held transmission ends this long after the release, so its last syllable is sent.
inline constexpr double TAIL_MS = 150;

enum class FloorStep {
  None,
  Toggle,    // request the floor, or release it when requested
  Request,   // request the floor
  Release,   // release the floor now
  KeepOver,  // cancel the tail under way: the over goes on
  ReleaseAfterTail,
};

class TalkGesture {
 public:
  // The key went down. `onAir`: the floor is requested or held; `inTail`: a held over is in
  // its tail.
  FloorStep press(TalkMode mode, bool onAir, bool inTail, double nowMs);
  // The key came up (or its release was lost and the shell reports it).
  FloorStep release(TalkMode mode, bool onAir, double nowMs);

 private:
  enum class Held {
    Nothing,    // no press, or one whose release does nothing
    Momentary,  // its release ends the over
    Undecided,  // "tap or hold": its length decides
  };
  Held held_ = Held::Nothing;
  double pressedAtMs_ = 0;
};

}  // namespace kestrel::panel
