// The devices the program runs on: the desktop's sound server when there is one (even one
// that does not answer yet), else PortAudio's when the machine has any sound device, else
// the virtual backend running at real-time pace (so the panel keeps its clock and timing)
// when asked to, else none at all.
#pragma once

#include <memory>

#include "panel/engine/audio_backend.h"

namespace kestrel::panel::engine {

struct DefaultBackendOptions {
  // Without real devices: true gives a virtual output and input that hear silence; false
  // gives no backend, so the panel runs silent and receive-only.
  bool virtualFallback = true;
  // False skips the sound server (to try PortAudio on its own).
  bool soundServer = true;
};

// Null when there is no device and no fallback.
std::unique_ptr<AudioBackend> openDefaultBackend(DefaultBackendOptions options = {});

}  // namespace kestrel::panel::engine
