#include "panel/engine/audio_engine.h"

#include <algorithm>
#include <cmath>

#include "panel/engine/engine_capture.h"
#include "panel/engine/engine_clip_player.h"
#include "panel/engine/engine_output_graph.h"
#include "panel/engine/input_path.h"
#include "panel/engine/mp3_decoder.h"
#include "panel/engine/voice_processing.h"

namespace kestrel::panel::engine {
namespace {

// The most time kept in one go while there is no output: enough for anything scheduled to
// pass, without rendering minutes of nothing after a long absence.
constexpr double kKeepTimeMaxMs = 10000;

}  // namespace

AudioEngine::AudioEngine(AudioEngineOptions options)
    : options_(std::move(options)), core_(std::make_shared<Core>()), mixer_(core_, &core_->mixer) {
  if (options_.doorbells) {
    deviceBell_ = options_.doorbells->create([this] { checkDevices(); });
    idleBell_ = options_.doorbells->create([this] { checkIdle(); });
    core_->mixer.setQuietHook([bell = idleBell_.get()] { bell->ring(); }, kIdleFrames);
  }
  if (options_.backend && deviceBell_) {
    options_.backend->setEventHook([bell = deviceBell_.get()] { bell->ring(); });
  }
  core_->mixer.setActivityHook([this] { onActivity(); });
  core_->mixer.setClock(options_.clock);
}

AudioEngine::~AudioEngine() {
  if (options_.backend) options_.backend->setEventHook(nullptr);
  if (retry_ && options_.timers) options_.timers->clear(*retry_);
  core_->mixer.setActivityHook(nullptr);  // graphs and players may outlive the engine
  output_.reset();                        // no render callback after this
}

double AudioEngine::nowMs() const {
  return options_.clock ? options_.clock->nowMs() : 0.0;
}

bool AudioEngine::hasOutput() {
  if (output_ || outputLost_) return true;
  if (!options_.backend) return false;
  return options_.backend->announcesDevices() || !options_.backend->outputs().empty();
}

Result<void> AudioEngine::tryOpenOutput() {
  auto stream = options_.backend->openOutput(options_.outputDeviceId, core_->mixer);
  if (!stream) return fail(stream.error());
  output_ = std::move(stream.value());
  outputLost_ = false;
  paused_ = false;
  watchedFrames_ = core_->mixer.framesRendered();
  watchedMs_ = nowMs();
  updateEchoDelay();
  return {};
}

Result<void> AudioEngine::openOutput() {
  if (output_ || outputLost_) return {};
  if (!options_.backend) return fail("no audio output");
  auto opened = tryOpenOutput();
  if (opened || !options_.backend->announcesDevices()) return opened;
  // Where devices come and go, the output is waited for: graphs work meanwhile.
  outputLost_ = true;
  keptMs_ = nowMs();
  scheduleRetry();
  return {};
}

void AudioEngine::loseOutput() {
  output_.reset();  // no render callback after this: the UI thread may keep time now
  outputLost_ = true;
  paused_ = false;
  keptMs_ = nowMs();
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
  if (!options_.backend) return fail("no audio input");
  const std::string deviceId = constraints.deviceId.value_or("");
  // The default microphone, where devices come and go, is waited for when there is none
  // yet: the stream opens without a device and becomes live when one appears.
  const bool waits = deviceId.empty() && options_.backend->announcesDevices();
  if (!waits && !hasInput()) return fail("no audio input");
  if (constraints.channelCount != 1 || constraints.sampleRate != kSampleRate) {
    return fail("the microphone offers one channel at 48000 Hz only");
  }
  // The echo canceller has one reference, the output mix, and one reader of it.
  if (*mic_) return fail("audio input is busy");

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
  auto device = options_.backend->openInput(deviceId, *path);
  if (!device && !waits) return fail(device.error());
  std::unique_ptr<DeviceStream> opened;
  if (device) {
    micLatency_ = device.value()->latencySeconds();
    opened = std::move(device.value());
  }
  auto stream = std::make_unique<EngineMicStream>(std::move(path), std::move(opened),
                                                  [slot = std::weak_ptr(mic_)] {
                                                    if (auto open = slot.lock()) *open = nullptr;
                                                  });
  stream->setDeviceId(deviceId);
  *mic_ = stream.get();
  updateEchoDelay();
  if (!stream->live()) scheduleRetry();
  return std::unique_ptr<MicStream>(std::move(stream));
}

Result<std::unique_ptr<CaptureGraph>> AudioEngine::createCaptureGraph() {
  return std::unique_ptr<CaptureGraph>(std::make_unique<EngineCaptureGraph>());
}

void AudioEngine::updateEchoDelay() {
  EngineMicStream* mic = *mic_;
  if (!mic) return;
  const double outputLatency = output_ ? output_->latencySeconds() : 0.0;
  mic->path()->setEchoDelayMs(
      static_cast<int>(std::lround((outputLatency + micLatency_) * 1000.0)));
}

// ---------------------------------------------------------------- devices that come and go

void AudioEngine::checkDevices() {
  if (output_ && (output_->failed() || outputStalled())) loseOutput();
  if (EngineMicStream* mic = *mic_; mic && mic->deviceFailed()) mic->loseDevice();
  keepTime();
  reopen();
}

void AudioEngine::reopen() {
  if (!options_.backend) return;
  if (outputLost_) (void)tryOpenOutput();
  EngineMicStream* mic = *mic_;
  if (mic && !mic->live()) {
    if (auto device = options_.backend->openInput(mic->deviceId(), *mic->path())) {
      micLatency_ = device.value()->latencySeconds();
      mic->replaceDevice(std::move(device.value()));
      updateEchoDelay();
    }
  }
  const bool missing = outputLost_ || (*mic_ && !(*mic_)->live());
  if (!missing) {
    backoffMs_ = kReopenFirstMs;
    if (retry_ && options_.timers) options_.timers->clear(*retry_);
    retry_.reset();
    return;
  }
  scheduleRetry();
}

void AudioEngine::scheduleRetry() {
  if (!options_.timers || retry_) return;
  const double delay = backoffMs_;
  backoffMs_ = std::min(backoffMs_ * 2, kReopenMaxMs);
  retry_ = options_.timers->setTimeout(delay, [this] {
    retry_.reset();
    checkDevices();
  });
}

// Something was set to sound: wake a paused output, and make sure the one we have still
// plays (a stalled one is only noticed when it has work, so an idle radio polls nothing).
void AudioEngine::onActivity() {
  if (output_ && paused_) {
    paused_ = false;
    output_->setRunning(true);
    watchedFrames_ = core_->mixer.framesRendered();
    watchedMs_ = nowMs();
  }
  if (output_ && outputStalled()) {
    loseOutput();
    reopen();
  }
  keepTime();
}

bool AudioEngine::outputStalled() {
  if (!options_.clock || !output_ || paused_) return false;
  const int64_t frames = core_->mixer.framesRendered();
  const double now = nowMs();
  if (frames != watchedFrames_) {
    watchedFrames_ = frames;
    watchedMs_ = now;
    return false;
  }
  return now - watchedMs_ >= kStallMs;
}

// Without an output nobody renders: the UI thread plays the mix into the void for the time
// that has passed, so scheduled audio ends on time and the clock does not stand still.
void AudioEngine::keepTime() {
  if (output_ || !outputLost_ || !options_.clock) return;
  const double now = nowMs();
  const double ms = std::min(now - keptMs_, kKeepTimeMaxMs);
  keptMs_ = now;
  auto frames = static_cast<size_t>(std::llround(ms * kSampleRate / 1000.0));
  scratch_.resize(kSampleRate / 10);
  while (frames > 0) {
    const size_t n = std::min(frames, scratch_.size());
    core_->mixer.render(scratch_.data(), n);
    frames -= n;
  }
  core_->mixer.collect();
}

void AudioEngine::checkIdle() {
  if (!output_ || paused_ || !output_->pausable()) return;
  if (!core_->mixer.quietFor(kIdleFrames)) return;
  paused_ = true;
  output_->setRunning(false);
}

}  // namespace kestrel::panel::engine
