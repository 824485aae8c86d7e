// The radio's cues besides received voice: the transmission cue when the floor is granted,
// the panic cue when an emergency is acknowledged (recorded clips on pooled players), and
// the error beep when the radio is keyed but cannot transmit (synthesised). Cues never
// report errors: a cue that cannot sound is silent. Independent of the voice player and
// its volume.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "panel/audio/cue_assets.h"
#include "panel/engine/audio_platform.h"

namespace kestrel::panel {

inline constexpr size_t CUE_POOL_SIZE = 4;

struct SoundCuesOptions {
  engine::AudioPlatform* audio = nullptr;  // none: every cue is silent
  engine::ClipAsset transmission = transmissionClip();
  engine::ClipAsset panic = panicClip();
};

class SoundCues {
 public:
  enum class Clip { Transmission, Panic };

  explicit SoundCues(SoundCuesOptions options = {});

  // Once per run (later calls do nothing): plays every player muted and rewinds it, so a
  // platform that wants a user gesture before playing has had one. The controller calls it
  // at the first pointer or key press in the panel.
  void unlockCues();
  // Restarts the pool's next player (the fifth play in a row cuts off the first) at the
  // volume, clamped to 0..1.
  void playCue(Clip clip, double volume);
  void playTransmissionCue() { playCue(Clip::Transmission, 0.7); }
  void playPanicCue() { playCue(Clip::Panic, 0.85); }
  // A square wave, 220 Hz stepping to 165 Hz at 70 ms; gain 0 to 0.09 in 8 ms, held to
  // 120 ms, down to 0 at 150 ms; stopped at 160 ms. Beeps in quick succession overlap.
  void playErrorBeep();

 private:
  struct CuePool {
    std::vector<std::unique_ptr<engine::ClipPlayer>> elements;
    size_t next = 0;
  };

  CuePool* pool(Clip clip);

  SoundCuesOptions opts_;
  std::array<std::optional<CuePool>, 2> pools_;
  bool unlocked_ = false;
  std::unique_ptr<engine::OutputGraph> beepGraph_;
};

}  // namespace kestrel::panel
