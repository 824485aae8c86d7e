// Echo cancellation, noise suppression and automatic gain control for the microphone:
// an owning wrapper of one webrtc-audio-processing instance (0.3 or 1.x, whichever the
// release ships: voice_processing_webrtc03.cpp or voice_processing_webrtc1.cpp), fed 10 ms
// blocks at 48000 Hz.
// The voice is processed at 32000 Hz (up to 16 kHz, all a voice has) and brought back to
// 48000 Hz: at 48000 Hz the processing splits the signal into three bands and merges them
// again on every block, which cost more than the echo canceller itself.
#pragma once

#include <cstddef>
#include <memory>

#include "common/result.h"

namespace webrtc {
class AudioProcessing;
}
struct SpeexResamplerState_;

namespace kestrel::panel::engine {

struct VoiceProcessingSettings {
  bool echoCancellation = true;
  bool noiseSuppression = true;
  bool autoGainControl = true;
};

class VoiceProcessing {
 public:
  static constexpr size_t kBlockFrames = 480;  // 10 ms, the only block size it takes

  static Result<std::unique_ptr<VoiceProcessing>> create(const VoiceProcessingSettings& settings);
  ~VoiceProcessing();

  // The far end: one block of what the speaker played.
  bool analyzeReverse(const float* block);
  // One block of the microphone, processed in place. `delayMs`: from a sample being rendered
  // to its echo reaching this call.
  bool process(float* block, int delayMs);
  // Whether echo cancellation was asked for: it stays so while it rests.
  bool echoCancellationActive() const { return echoCancellation_; }
  // Rests the echo canceller (no far end to analyse) or wakes it again. Only when it was asked
  // for; allocates nothing. On webrtc-audio-processing 0.3 a rested canceller also skips the
  // microphone and adapts afresh on waking; 1.x can switch its canceller only by building a new
  // one, so there it keeps its filter and its work on the microphone.
  void setEchoCancelling(bool on);
  bool echoCancelling() const { return echoCancelling_; }

 private:
  struct Deleter {
    void operator()(webrtc::AudioProcessing* apm) const;
    void operator()(SpeexResamplerState_* resampler) const;
  };
  using Apm = std::unique_ptr<webrtc::AudioProcessing, Deleter>;
  using Resampler = std::unique_ptr<SpeexResamplerState_, Deleter>;
  VoiceProcessing(Apm apm, Resampler upsampler, bool echoCancellation);

  Apm apm_;
  Resampler upsampler_;  // the processed voice, 32000 to 48000 Hz
  bool echoCancellation_;
  bool echoCancelling_;
};

}  // namespace kestrel::panel::engine
