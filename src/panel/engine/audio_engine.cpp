#include "panel/engine/audio_engine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "panel/engine/capture/engine_capture.h"
#include "panel/engine/capture/input_path.h"
#include "panel/engine/capture/voice_processing.h"
#include "panel/engine/output/engine_clip_player.h"
#include "panel/engine/output/engine_output_graph.h"
#include "panel/engine/output/mp3_decoder.h"

namespace kestrel::panel::engine {
namespace {

// The most time kept in one go while there is no output: enough for anything scheduled to
// pass, without rendering minutes of nothing after a long absence.
constexpr double kKeepTimeMaxMs = 10000;

// The sinks a stream is opened with. They reach the mixer or the input path only once the UI
// thread has taken the stream: a stream opened on the device worker starts at once, while the
// UI thread may still be keeping the mixer's time, and the mixer has one renderer at a time.
class HeldSinks : public RenderSink, public CaptureSink {
 public:
  HeldSinks(std::shared_ptr<void> owner, RenderSink* render, CaptureSink* capture)
      : owner_(std::move(owner)), render_(render), capture_(capture) {}

  void render(float* out, size_t frames) override {
    if (released_.load(std::memory_order_acquire)) {
      render_->render(out, frames);
    } else {
      std::fill_n(out, frames, 0.0f);
    }
  }
  void capture(const float* in, size_t frames) override {
    if (released_.load(std::memory_order_acquire)) capture_->capture(in, frames);
  }
  void release() { released_.store(true, std::memory_order_release); }

 private:
  std::shared_ptr<void> owner_;  // what the sinks belong to lives as long as the stream
  RenderSink* render_;
  CaptureSink* capture_;
  std::atomic<bool> released_{false};
};

// A stream with its held sinks: destroying it stops the stream before the sinks go.
class HeldStream : public DeviceStream {
 public:
  HeldStream(std::unique_ptr<HeldSinks> sinks, std::unique_ptr<DeviceStream> stream)
      : sinks_(std::move(sinks)), stream_(std::move(stream)) {}
  ~HeldStream() override { stream_.reset(); }

  void release() { sinks_->release(); }
  double latencySeconds() const override { return stream_->latencySeconds(); }
  bool failed() const override { return stream_->failed(); }
  void setRunning(bool running) override { stream_->setRunning(running); }
  bool pausable() const override { return stream_->pausable(); }
  void setEager(bool eager) override { stream_->setEager(eager); }

 private:
  std::unique_ptr<HeldSinks> sinks_;
  std::unique_ptr<DeviceStream> stream_;
};

using Opened = Result<std::unique_ptr<HeldStream>>;

Opened openHeld(AudioBackend& backend, const std::string& deviceId, std::shared_ptr<void> owner,
                RenderSink* render, CaptureSink* capture) {
  auto sinks = std::make_unique<HeldSinks>(std::move(owner), render, capture);
  auto stream = render ? backend.openOutput(deviceId, *sinks) : backend.openInput(deviceId, *sinks);
  if (!stream) return fail(stream.error());
  return std::make_unique<HeldStream>(std::move(sinks), std::move(stream.value()));
}

}  // namespace

// Streams the worker has opened, until the UI thread takes them. The jobs share it, so one
// that ends after the engine has gone drops its stream harmlessly.
struct AudioEngine::Inbox {
  std::mutex mutex;
  Doorbell* bell = nullptr;  // cleared when the engine goes
  std::optional<Opened> output;
  std::shared_ptr<InputPath> inputFor;  // the microphone path the input was opened for
  std::optional<Opened> input;
  std::optional<std::vector<DeviceInfo>> inputs;
  // Set by the backend's device events: the microphones are to be listed again.
  std::atomic<bool> devicesChanged{false};
};

AudioEngine::AudioEngine(AudioEngineOptions options)
    : options_(std::move(options)),
      core_(std::make_shared<Core>()),
      mixer_(core_, &core_->mixer),
      inbox_(std::make_shared<Inbox>()) {
  if (options_.doorbells) {
    deviceBell_ = options_.doorbells->create([this] { checkDevices(); });
    idleBell_ = options_.doorbells->create([this] { checkIdle(); });
    core_->mixer.setQuietHook([bell = idleBell_.get()] { bell->ring(); }, kIdleFrames);
  }
  if (options_.backend && deviceBell_) {
    options_.backend->setEventHook([bell = deviceBell_.get(), inbox = inbox_.get()] {
      inbox->devicesChanged.store(true);
      bell->ring();
    });
  }
  if (options_.doorbells) openedBell_ = options_.doorbells->create([this] { takeOpened(); });
  inbox_->bell = openedBell_.get();
  core_->mixer.setActivityHook([this] { onActivity(); });
  core_->mixer.setClock(options_.clock);
  if (listsOnWorker()) requestListing();
}

AudioEngine::~AudioEngine() {
  if (options_.backend) options_.backend->setEventHook(nullptr);
  {
    std::lock_guard lock(inbox_->mutex);
    inbox_->bell = nullptr;
  }
  if (options_.timers) {
    for (auto& timer : {retry_, inputWatch_, warmCheck_}) {
      if (timer) options_.timers->clear(*timer);
    }
  }
  if (EngineMicStream* mic = *mic_) mic->setOnWantedChange(nullptr);  // it may outlive us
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
  auto stream = openHeld(*options_.backend, options_.outputDeviceId, core_, &core_->mixer, nullptr);
  if (!stream) return fail(stream.error());
  adoptOutput(std::move(stream.value()));
  return {};
}

void AudioEngine::adoptOutput(std::unique_ptr<DeviceStream> stream) {
  keepTime();  // the last of the UI thread's rendering: the stream renders from here on
  static_cast<HeldStream&>(*stream).release();
  output_ = std::move(stream);
  outputLost_ = false;
  paused_ = false;
  watchedFrames_ = core_->mixer.framesRendered();
  watchedMs_ = nowMs();
  updateEchoDelay();
  // An output opened again while the radio is idle starts paused, as the first one came to
  // be: the mixer announces falling quiet only once, so nothing else would pause it.
  checkIdle();
}

// Whether listing the microphones may wait on another process, and so happens on the worker.
// A backend that is still being chosen counts as one that announces its devices.
bool AudioEngine::listsOnWorker() const {
  return options_.backend && options_.worker && options_.backend->announcesDevices();
}

void AudioEngine::requestListing() {
  if (listing_) return;
  listing_ = true;
  inbox_->devicesChanged.store(false);
  options_.worker->post([backend = options_.backend, inbox = inbox_] {
    auto inputs = backend->inputs();
    std::lock_guard lock(inbox->mutex);
    inbox->inputs.emplace(std::move(inputs));
    if (inbox->bell) inbox->bell->ring();
  });
}

// The worker opens the output; collectOpened() takes it on the UI thread.
void AudioEngine::requestOutput() {
  if (outputOpening_) return;
  outputOpening_ = true;
  options_.worker->post(
      [backend = options_.backend, id = options_.outputDeviceId, core = core_, inbox = inbox_] {
        auto opened = openHeld(*backend, id, core, &core->mixer, nullptr);
        std::lock_guard lock(inbox->mutex);
        inbox->output.emplace(std::move(opened));
        if (inbox->bell) inbox->bell->ring();
      });
}

void AudioEngine::requestInput() {
  EngineMicStream* mic = *mic_;
  if (inputOpening_ || !mic) return;
  inputOpening_ = true;
  options_.worker->post(
      [backend = options_.backend, id = mic->deviceId(), path = mic->path(), inbox = inbox_] {
        auto opened = openHeld(*backend, id, path, nullptr, path.get());
        std::lock_guard lock(inbox->mutex);
        inbox->inputFor = path;
        inbox->input.emplace(std::move(opened));
        if (inbox->bell) inbox->bell->ring();
      });
}

// Takes what the worker opened, where it is still wanted; what is not is closed again.
void AudioEngine::collectOpened() {
  std::optional<Opened> output, input;
  std::shared_ptr<InputPath> inputFor;
  std::optional<std::vector<DeviceInfo>> inputs;
  {
    std::lock_guard lock(inbox_->mutex);
    output.swap(inbox_->output);
    input.swap(inbox_->input);
    inputFor = std::move(inbox_->inputFor);
    inputs.swap(inbox_->inputs);
  }
  // The list first: a microphone that becomes live below is asked for the list at once.
  if (inputs) {
    listing_ = false;
    inputs_ = std::move(*inputs);
  }
  if (output) {
    outputOpening_ = false;
    if (output->ok() && outputLost_ && !output_) adoptOutput(std::move(output->value()));
  }
  if (input) {
    inputOpening_ = false;
    EngineMicStream* mic = *mic_;
    if (input->ok() && mic && !mic->live() && mic->path() == inputFor) {
      adoptInput(*mic, std::move(input->value()));
    }
  }
}

Result<void> AudioEngine::openOutput() {
  if (output_ || outputLost_) return {};
  if (!options_.backend) return fail("no audio output");
  if (options_.worker && options_.backend->announcesDevices()) {
    // Opened on the worker: graphs work meanwhile, the mixer's time kept as for a lost one.
    outputLost_ = true;
    keptMs_ = nowMs();
    requestOutput();
    return {};
  }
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
  return !listInputs().empty();
}

std::vector<DeviceInfo> AudioEngine::listInputs() {
  if (!options_.backend) return {};
  if (listsOnWorker()) return inputs_;
  return options_.backend->inputs();
}

Result<std::unique_ptr<MicStream>> AudioEngine::openMicrophone(const MicConstraints& constraints) {
  if (!options_.backend) return fail("no audio input");
  const std::string deviceId = constraints.deviceId.value_or("");
  const bool announces = options_.backend->announcesDevices();
  // The default microphone, where devices come and go, is waited for when there is none
  // yet: the stream opens without a device and becomes live when one appears. So is a named
  // one that opens on the worker, since whether it is there cannot be known without waiting.
  const bool onWorker = announces && options_.worker;
  const bool waits = onWorker || (announces && deviceId.empty());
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
  // Without a worker a named microphone is opened here, and its absence is the answer.
  std::optional<Opened> device;
  if (!onWorker) {
    device.emplace(openHeld(*options_.backend, deviceId, path, nullptr, path.get()));
    if (!device->ok() && !waits) return fail(device->error());
  }
  auto stream = std::make_unique<EngineMicStream>(path, nullptr, [slot = std::weak_ptr(mic_)] {
    if (auto open = slot.lock()) *open = nullptr;
  });
  stream->setDeviceId(deviceId);
  stream->setOnWantedChange([this] { watchInput(); });
  *mic_ = stream.get();
  if (device && device->ok()) adoptInput(*stream, std::move(device->value()));
  updateEchoDelay();
  if (onWorker) {
    requestInput();
  } else if (!stream->live()) {
    scheduleRetry();
  }
  return std::unique_ptr<MicStream>(std::move(stream));
}

void AudioEngine::adoptInput(EngineMicStream& mic, std::unique_ptr<DeviceStream> stream) {
  micLatency_ = stream->latencySeconds();
  static_cast<HeldStream&>(*stream).release();
  mic.replaceDevice(std::move(stream));
  updateEchoDelay();
  watchInput();
  checkWarm();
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
  collectOpened();
  if (listsOnWorker() && inbox_->devicesChanged.load()) requestListing();
  if (output_ && (output_->failed() || outputStalled())) loseOutput();
  if (EngineMicStream* mic = *mic_; mic && (mic->deviceFailed() || inputStalled())) {
    mic->loseDevice();
    watchInput();
  }
  keepTime();
  reopen();
}

// What the worker has done, taken on the UI thread. An opening that failed is tried again by
// the back-off, not at once: a device that is missing would otherwise be asked for in a loop.
void AudioEngine::takeOpened() {
  collectOpened();
  if (listsOnWorker() && inbox_->devicesChanged.load()) requestListing();
  keepTime();
  keepRetrying();
}

void AudioEngine::reopen() {
  if (!options_.backend) return;
  EngineMicStream* mic = *mic_;
  if (options_.worker) {
    if (outputLost_) requestOutput();
    if (mic && !mic->live()) requestInput();
  } else {
    if (outputLost_) (void)tryOpenOutput();
    if (mic && !mic->live()) {
      if (auto device = openHeld(*options_.backend, mic->deviceId(), mic->path(), nullptr,
                                 mic->path().get())) {
        adoptInput(*mic, std::move(device.value()));
      }
    }
  }
  keepRetrying();
}

// Keeps the back-off going while a device is missing, and starts it afresh once none is.
void AudioEngine::keepRetrying() {
  if (!options_.backend) return;
  const bool missing = outputLost_ || (*mic_ && !(*mic_)->live());
  // A backend with no device that announces none will never have one: nothing to retry.
  const bool hopeless = !options_.backend->announcesDevices() &&
                        options_.backend->outputs().empty() && options_.backend->inputs().empty();
  if (!missing || hopeless) {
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

// A microphone is watched only while its audio is wanted (the gate is open): an idle radio
// polls nothing, and a paused one delivers nothing by design.
void AudioEngine::watchInput() {
  if (!options_.timers || !options_.clock) return;
  EngineMicStream* mic = *mic_;
  const bool watch = mic && mic->live() && mic->wanted();
  if (!watch) {
    if (inputWatch_) options_.timers->clear(*inputWatch_);
    inputWatch_.reset();
    return;
  }
  if (inputWatch_) return;
  watchedInputFrames_ = mic->path()->framesCaptured();
  watchedInputMs_ = nowMs();
  inputWatch_ = options_.timers->setInterval(kInputWatchMs, [this] {
    if (inputStalled()) checkDevices();
  });
}

bool AudioEngine::inputStalled() {
  EngineMicStream* mic = *mic_;
  if (!inputWatch_ || !mic || !mic->live() || !mic->wanted()) return false;
  const uint64_t frames = mic->path()->framesCaptured();
  const double now = nowMs();
  if (frames != watchedInputFrames_) {
    watchedInputFrames_ = frames;
    watchedInputMs_ = now;
    return false;
  }
  return now - watchedInputMs_ >= kInputStallMs;
}

// A microphone runs until its voice processing is warm; then, if nobody listens, it pauses.
void AudioEngine::checkWarm() {
  EngineMicStream* mic = *mic_;
  if (!mic || !mic->live()) return;
  mic->updateRunning();
  if (mic->path()->warm() || !options_.timers || warmCheck_) return;
  warmCheck_ = options_.timers->setTimeout(kWarmCheckMs, [this] {
    warmCheck_.reset();
    checkWarm();
  });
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
