// Plays what other units say: received frames go into a JitterBuffer and come out one at a
// time, are decoded (or concealed when lost) and are scheduled on the output clock end to end
// with the previous one, always at least one frame ahead of the clock. The timing follows the
// output clock, not a free-running timer: an over's first frame is taken out the moment its
// playout time comes (its arrival plus the jitter target) and each later one shortly before
// its predecessor's end comes within the lead. One gain stage sets the volume of everything
// scheduled. Nothing wakes the UI thread while no over is played.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "common/completion.h"
#include "panel/audio/codec_loader.h"
#include "panel/audio/jitter_buffer.h"
#include "panel/audio/opus_codec.h"
#include "panel/engine/audio_platform.h"
#include "panel/platform/timers.h"

namespace kestrel::panel {

struct VoicePlayerOptions {
  double frameMs = 20;  // the least lead over the output clock, and the pace of dry ticks
  JitterOptions jitter = {};
  std::function<void(const std::string& error)> onError = nullptr;  // decoding, codec loading

  // Facilities. Without `audio` there is no audio output.
  engine::AudioPlatform* audio = nullptr;
  CodecLoader* codec = nullptr;     // shared with capture; none: the player loads its own
  Timers* timers = nullptr;         // required
  MonotonicClock* clock = nullptr;  // required
};

class VoicePlayer {
 public:
  explicit VoicePlayer(VoicePlayerOptions options = {});
  ~VoicePlayer();
  VoicePlayer(const VoicePlayer&) = delete;
  VoicePlayer& operator=(const VoicePlayer&) = delete;

  // True once the output graph, the decoder and the tick exist; false without an audio
  // output or when the codec does not load; an error when the decoder cannot be made.
  void start(Completion<bool> done);
  // Clamped to 0..1; reaches audio already scheduled too.
  void setVolume(double value);
  // `now` defaults to the monotonic clock.
  void push(uint32_t seq, std::vector<uint8_t> opus, std::optional<double> now = std::nullopt);
  // A new transmission: whatever is still held or draining is dropped at once.
  void beginTransmission();
  // The transmission ended: the frames still held are its tail. They play out on the following
  // ticks, back to back, without waiting for more and without concealment after the last one;
  // then the buffer starts afresh. A player not started (or stopped) drops them at once.
  void endTransmission();
  // The tail of an ended transmission is still being played out.
  bool draining() const { return jb_.draining(); }
  void stop();

  JitterStats jitterStats() const { return jb_.stats(); }
  double volume() const { return volume_; }
  // Where the next decoded frame starts, in seconds on the output clock.
  double playhead() const { return playhead_; }

 private:
  void finishStart(Result<CodecLibrary> codec, const Completion<bool>& done);
  // Sets the wake for the next frame: the run's playout time, or its due time on the output
  // clock once the run plays; none while nothing is held.
  void planWake();
  void cancelWake();
  void tick();
  Result<void> render(std::span<const int16_t> samples);
  // Where a frame of `samples` goes: end to end with the last, but never sooner than one lead
  // ahead of the clock. Moves the playhead past it and returns its start.
  double takeSlot(size_t samples);

  VoicePlayerOptions opts_;
  double frameMs_;
  JitterBuffer jb_;
  std::unique_ptr<CodecLoader> ownCodec_;
  std::unique_ptr<engine::OutputGraph> ctx_;
  std::shared_ptr<engine::GainStage> gain_;
  double volume_ = 1;
  std::optional<VoiceDecoder> decoder_;
  std::optional<TimerId> timer_;
  double playhead_ = 0;
  double due_ = 0;           // output clock: when the run's next frame is to be taken out
  int idleTicks_ = 0;        // ticks in a row with nothing held: an over whose end never came
  uint64_t generation_ = 0;  // a stop() makes a start() still under way give up
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kestrel::panel
