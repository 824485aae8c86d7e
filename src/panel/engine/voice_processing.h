// Echo cancellation, noise suppression and automatic gain control for the microphone:
// an owning wrapper of one webrtc-audio-processing instance, fed 10 ms blocks at 48000 Hz.
#pragma once

#include <cstddef>
#include <memory>

#include "common/result.h"

namespace webrtc {
class AudioProcessing;
}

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
  // Rests the echo canceller (no far end to analyse, none of its work on the microphone) or
  // wakes it again, adapting afresh. Only when it was asked for; allocates nothing.
  void setEchoCancelling(bool on);
  bool echoCancelling() const { return echoCancelling_; }

 private:
  struct Deleter {
    void operator()(webrtc::AudioProcessing* apm) const;
  };
  VoiceProcessing(std::unique_ptr<webrtc::AudioProcessing, Deleter> apm, bool echoCancellation);

  std::unique_ptr<webrtc::AudioProcessing, Deleter> apm_;
  bool echoCancellation_;
  bool echoCancelling_;
};

}  // namespace kestrel::panel::engine
