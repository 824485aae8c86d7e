#include "panel/engine/backends/default_backend.h"

#include "common/diagnostics.h"
#include "panel/engine/backends/portaudio_backend.h"
#include "panel/engine/backends/pulse_backend.h"
#include "panel/engine/backends/virtual_backend.h"

namespace kestrel::panel::engine {

std::unique_ptr<AudioBackend> openDefaultBackend(DefaultBackendOptions options) {
  // The desktop's sound server first: it sees devices come and go, and lets an idle radio
  // sleep, where PortAudio's ALSA path over the server's ALSA plugin wakes every few ms.
  // A server that is there but does not answer is still the one to use: the radio runs
  // silent until it answers, where going round it would wait on it for good.
  if (options.soundServer) {
    auto server = PulseBackend::create();
    if (server) {
      if (!server.value()->answering()) diag("audio", "the sound server does not answer yet");
      return std::move(server.value());
    }
  }
  auto real = PortAudioBackend::create();
  if (real && (!real.value()->outputs().empty() || !real.value()->inputs().empty())) {
    return std::move(real.value());
  }
  if (!real) diag("audio", "no sound devices", real.error());
  if (!options.virtualFallback) return nullptr;
  diag("audio", "no sound devices: using silent virtual ones");
  return std::make_unique<VirtualBackend>(
      VirtualDeviceOptions{.realtime = true, .recordLimitFrames = 0});
}

}  // namespace kestrel::panel::engine
