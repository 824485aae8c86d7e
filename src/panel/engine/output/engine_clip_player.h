// The engine's clip players: a decoded clip on the output mixer, with its own volume.
#pragma once

#include <memory>
#include <vector>

#include "panel/engine/audio_platform.h"
#include "panel/engine/output/output_mixer.h"

namespace kestrel::panel::engine {

class EngineClipPlayer : public ClipPlayer {
 public:
  EngineClipPlayer(std::shared_ptr<OutputMixer> mixer, uint16_t slot)
      : mixer_(std::move(mixer)), slot_(slot) {}
  ~EngineClipPlayer() override { mixer_->removeClip(slot_); }

  // The clip was decoded in full when the player was made.
  Result<void> preload() override { return {}; }
  Result<void> play() override { return mixer_->playClip(slot_); }
  void pause() override { mixer_->pauseClip(slot_); }
  void seekToStart() override { mixer_->seekClip(slot_, 0); }
  void setMuted(bool muted) override { mixer_->clipMuted(slot_, muted); }
  void setVolume(float volume) override { mixer_->clipVolume(slot_, volume); }

 private:
  std::shared_ptr<OutputMixer> mixer_;
  uint16_t slot_;
};

}  // namespace kestrel::panel::engine
