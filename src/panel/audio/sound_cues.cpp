/*
 * Plays two recorded cues from small pools of clip players and builds an error beep from an
 * oscillator. A pool is made on first use and its players take turns, so a cue can start again
 * while an earlier one still sounds. Whatever the platform lacks or refuses leads to silence, with
 * no error passed to the caller.
 */
#include "panel/audio/sound_cues.h"

#include <algorithm>

namespace kestrel::panel {

SoundCues::SoundCues(SoundCuesOptions options) : opts_(std::move(options)) {}

SoundCues::CuePool* SoundCues::pool(Clip clip) {
  auto& slot = pools_[clip == Clip::Transmission ? 0 : 1];
  if (slot) return &*slot;
  if (!opts_.audio || !opts_.audio->hasClipPlayers()) return nullptr;
  const engine::ClipAsset& asset = clip == Clip::Transmission ? opts_.transmission : opts_.panic;
  CuePool made;
  for (size_t i = 0; i < CUE_POOL_SIZE; ++i) {
    auto player = opts_.audio->createClipPlayer(asset);
    if (!player) break;  // a smaller pool, or none
    (void)player.value()->preload();
    made.elements.push_back(std::move(player.value()));
  }
  // As slot stays empty, the next request tries to build the pool again.
  if (made.elements.empty()) return nullptr;  // not kept: the cue is silent
  slot = std::move(made);
  return &*slot;
}

void SoundCues::unlockCues() {
  if (unlocked_) return;
  // Set before the attempt, so it is made once even if players refuse.
  unlocked_ = true;
  for (Clip clip : {Clip::Transmission, Clip::Panic}) {
    CuePool* p = pool(clip);
    if (!p) continue;
    for (auto& player : p->elements) {
      // Muted so the brief start is not heard, and unmuted below whether or not play succeeded.
      player->setMuted(true);
      if (player->play()) {
        player->pause();
        player->seekToStart();
      }
      player->setMuted(false);
    }
  }
}

void SoundCues::playCue(Clip clip, double volume) {
  CuePool* p = pool(clip);
  if (!p) return;
  engine::ClipPlayer& player = *p->elements[p->next];
  // Wraps at the pool's real size, which may be below CUE_POOL_SIZE; three players go 0, 1, 2, 0.
  p->next = (p->next + 1) % p->elements.size();
  player.seekToStart();
  // Limits the volume to 0..1: 1.7 becomes 1, while negative values and not-a-number fail the
  // comparison and give 0.
  player.setVolume(static_cast<float>(volume > 0 ? std::min(volume, 1.0) : 0.0));
  player.setMuted(false);
  (void)player.play();  // a refusal is silent, and not retried
}

void SoundCues::playErrorBeep() {
  if (!opts_.audio || !opts_.audio->hasOutput()) return;
  // The graph is kept for later beeps; if creating it fails, the next beep tries again.
  if (!beepGraph_) {
    auto graph = opts_.audio->createOutputGraph();
    if (!graph) return;
    beepGraph_ = std::move(graph.value());
  }
  const double t0 = beepGraph_->currentTime();
  auto gain = beepGraph_->createGain();
  if (!gain) return;
  auto osc = beepGraph_->createOscillator(*gain.value(), engine::Waveform::Square);
  if (!osc) return;
  engine::AudioParam& frequency = osc.value()->frequency();
  // 220 Hz for the first 70 ms, then 165 Hz, a falling tone.
  frequency.setValueAtTime(220, t0);
  frequency.setValueAtTime(165, t0 + 0.07);
  // Rises over 8 ms, holds until 120 ms and fades out by 150 ms, since abrupt edges would click.
  // The second 0.09 marks where the fade begins; the stop at 160 ms comes after silence.
  engine::AudioParam& level = gain.value()->gain();
  level.setValueAtTime(0, t0);
  level.linearRampToValueAtTime(0.09f, t0 + 0.008);
  level.setValueAtTime(0.09f, t0 + 0.12);
  level.linearRampToValueAtTime(0, t0 + 0.15);
  if (!osc.value()->start(t0)) return;
  (void)osc.value()->stop(t0 + 0.16);
  // The handles go; the oscillator and its gain sound on until the stop time.
}

}  // namespace kestrel::panel
