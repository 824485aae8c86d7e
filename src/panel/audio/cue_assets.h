// The cue clips, built into the program from assets/ (see assets/make_clips.sh).
#pragma once

#include "panel/engine/audio_platform.h"

namespace kestrel::panel {

// "radio_transmission": the floor is granted. About 0.696 s.
engine::ClipAsset transmissionClip();
// "panic": an emergency is acknowledged. About 1.992 s.
engine::ClipAsset panicClip();

}  // namespace kestrel::panel
