#include "panel/engine/audio_engine.h"

#include <cmath>

#include "panel/engine/engine_capture.h"
#include "panel/engine/engine_clip_player.h"
#include "panel/engine/engine_output_graph.h"
#include "panel/engine/input_path.h"
#include "panel/engine/mp3_decoder.h"
#include "panel/engine/voice_processing.h"

namespace kestrel::panel::engine {

AudioEngine::AudioEngine(AudioEngineOptions options)
    : options_(std::move(options)), core_(std::make_shared<Core>()), mixer_(core_, &core_->mixer) {}

AudioEngine::~AudioEngine() {
  output_.reset();  // no render callback after this
}

bool AudioEngine::hasOutput() {
  if (output_) return true;
  return options_.backend && !options_.backend->outputs().empty();
}

Result<void> AudioEngine::openOutput() {
  if (output_) return {};
  if (!options_.backend) return fail("no audio output");
  auto stream = options_.backend->openOutput(options_.outputDeviceId, core_->mixer);
  if (!stream) return fail(stream.error());
  output_ = std::move(stream.value());
  updateEchoDelay();
  return {};
}

Result<std::unique_ptr<OutputGraph>> AudioEngine::createOutputGraph() {
  if (auto opened = openOutput(); !opened) return fail(opened.error());
  return std::unique_ptr<OutputGraph>(std::make_unique<EngineOutputGraph>(mixer_));
}

// Clips play on the output device, so without one there are no clip players.
bool AudioEngine::hasClipPlayers() {
  return hasOutput();
}

Result<std::unique_ptr<ClipPlayer>> AudioEngine::createClipPlayer(const ClipAsset& clip) {
  if (auto opened = openOutput(); !opened) return fail(opened.error());
  auto& pcm = clips_[clip.name];
  if (!pcm) {
    auto decoded = decodeMp3(clip.bytes);
    if (!decoded) {
      clips_.erase(clip.name);
      return fail(decoded.error());
    }
    if (decoded.value().sampleRate != kSampleRate) {
      clips_.erase(clip.name);
      return fail("clip " + clip.name + " is not at 48000 Hz");
    }
    pcm = std::make_shared<const std::vector<float>>(std::move(decoded.value().mono));
  }
  auto slot = mixer_->addClip(pcm);
  if (!slot) return fail(slot.error());
  return std::unique_ptr<ClipPlayer>(std::make_unique<EngineClipPlayer>(mixer_, slot.value()));
}

bool AudioEngine::hasInput() {
  return options_.backend && !options_.backend->inputs().empty();
}

std::vector<DeviceInfo> AudioEngine::listInputs() {
  if (!options_.backend) return {};
  return options_.backend->inputs();
}

Result<std::unique_ptr<MicStream>> AudioEngine::openMicrophone(const MicConstraints& constraints) {
  if (!hasInput()) return fail("no audio input");
  if (constraints.channelCount != 1 || constraints.sampleRate != kSampleRate) {
    return fail("the microphone offers one channel at 48000 Hz only");
  }
  // The echo canceller has one reference, the output mix, and one reader of it.
  if (*micOpen_) return fail("audio input is busy");

  std::unique_ptr<VoiceProcessing> processing;
  const VoiceProcessingSettings settings{constraints.echoCancellation, constraints.noiseSuppression,
                                         constraints.autoGainControl};
  if (settings.echoCancellation || settings.noiseSuppression || settings.autoGainControl) {
    auto created = VoiceProcessing::create(settings);
    if (!created) return fail(created.error());
    processing = std::move(created.value());
  }
  if (settings.echoCancellation) (void)openOutput();  // its latency is part of the echo delay

  auto path = std::make_shared<InputPath>(std::move(processing),
                                          settings.echoCancellation ? &core_->reverse : nullptr);
  auto device = options_.backend->openInput(constraints.deviceId.value_or(""), *path);
  if (!device) return fail(device.error());
  micLatency_ = device.value()->latencySeconds();
  micPath_ = path;
  *micOpen_ = true;
  updateEchoDelay();
  return std::unique_ptr<MicStream>(std::make_unique<EngineMicStream>(
      std::move(path), std::move(device.value()), [open = std::weak_ptr<bool>(micOpen_)] {
        if (auto flag = open.lock()) *flag = false;
      }));
}

Result<std::unique_ptr<CaptureGraph>> AudioEngine::createCaptureGraph() {
  return std::unique_ptr<CaptureGraph>(std::make_unique<EngineCaptureGraph>());
}

void AudioEngine::updateEchoDelay() {
  auto path = micPath_.lock();
  if (!path) return;
  const double outputLatency = output_ ? output_->latencySeconds() : 0.0;
  path->setEchoDelayMs(static_cast<int>(std::lround((outputLatency + micLatency_) * 1000.0)));
}

}  // namespace kestrel::panel::engine
