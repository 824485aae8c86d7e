/*
 * Brings capture up in asynchronous stages: a probe of platform and codec, then microphone and
 * graph, then encoder, processor and node, and last the gate state. From then on frames come back
 * from the audio thread through the processor's ring, are drained on the ring of a doorbell or by
 * an interval timer, and are encoded only if they belong to the current opening of the gate. Work
 * that waits for the probe or the codec remembers the generation it began in, and gives up if a
 * release or the end of the object came in between.
 */
#include "panel/audio/mic_capture.h"

#include <exception>

namespace kestrel::panel {
namespace {

// The processor as the engine sees it: the node's view of "pcm-capture".
class ProcessorNode : public engine::CaptureProcessor {
 public:
  explicit ProcessorNode(std::shared_ptr<PcmCaptureProcessor> processor)
      : processor_(std::move(processor)) {}
  // The processor's bool result is dropped, since the engine's interface returns nothing here.
  void process(std::span<const float> channel) override { processor_->process(channel); }

 private:
  // Shared with MicCapture, so the processor lives until the later of the two lets go, even after
  // MicCapture has reset its own pointer.
  std::shared_ptr<PcmCaptureProcessor> processor_;
};

}  // namespace

void probeCaptureSupport(engine::AudioPlatform* audio, CodecLoader& codec, Timers& timers,
                         Completion<CaptureStatus> done) {
  // Refusals known at once still go through a zero timeout, so the caller does not get its
  // completion from inside this call.
  auto later = [&timers, done](CaptureStatus status) {
    timers.setTimeout(0, [done, status] { done(status); });
  };
  if (!audio || !audio->canRunProcessor()) {
    return later({false, "no audio-thread processor on this platform"});
  }
  // The codec is linked into the program: there is no host for it that could be missing.
  if (!audio->canOpenMicrophones()) return later({false, "no microphone access on this platform"});
  codec.loadCodec([done](Result<CodecLibrary> lib) {
    // A codec that fails to load is an unsupported status, not a failed Result; start() relies on
    // this when it takes the value unchecked.
    if (!lib) return done(CaptureStatus{false, "libopus failed to load: " + lib.error()});
    done(CaptureStatus{
        true, std::string(opus_get_version_string()) + ", audio-thread processor \"pcm-capture\""});
  });
}

MicCapture::MicCapture(MicCaptureOptions options) : opts_(std::move(options)) {
  // One bell serves every stream this object opens. Without doorbells frameBell_ stays null, and
  // finishStart sets up the interval timer instead.
  if (opts_.doorbells) frameBell_ = opts_.doorbells->create([this] { collectFrames(); });
  if (!opts_.codec) {
    ownCodec_ = std::make_unique<CodecLoader>(CodecLoaderOptions{.timers = opts_.timers});
    opts_.codec = ownCodec_.get();
  }
}

MicCapture::~MicCapture() {
  *alive_ = false;
  // Must run before the members go: frameBell_ is declared after node_ and processor_, so it is
  // destroyed ahead of them, while the processor's callback holds a bare pointer to it.
  stop();
}

void MicCapture::start(std::optional<std::string> deviceId, Completion<CaptureStatus> done) {
  const uint64_t generation = generation_;
  std::weak_ptr<bool> alive = alive_;
  probeCaptureSupport(opts_.audio, *opts_.codec, *opts_.timers,
                      [this, alive, generation, deviceId, done](Result<CaptureStatus> probed) {
                        // The alive test has to come first, because generation_ cannot be read
                        // once the object is gone. Example: a start begun at generation 3 fails
                        // here if stop() has made it 4.
                        if (alive.expired() || generation != generation_) {
                          return done(fail("capture was stopped while starting"));
                        }
                        continueStart(probed.value(), deviceId, done);
                      });
}

void MicCapture::continueStart(CaptureStatus probed, std::optional<std::string> deviceId,
                               const Completion<CaptureStatus>& done) {
  if (!probed.supported) return done(probed);

  engine::MicConstraints constraints;  // cancellation, suppression, gain; mono at 48000 Hz
  constraints.deviceId = deviceId;
  auto stream = opts_.audio->openMicrophone(constraints);
  if (!stream) return done(fail(stream.error()));
  stream_ = std::move(stream.value());
  currentDeviceId_ = deviceId;
  // The handler is looked up at each change, so setOnLiveChange also works on a stream that is
  // already open.
  stream_->setOnLiveChange([this](bool live) {
    if (onLiveChange_) onLiveChange_(live);
  });
  if (!stream_->hasAudioTrack()) {
    return done(CaptureStatus{false, "the microphone request returned no audio track"});
  }
  const bool echoCancellation = stream_->echoCancellation();

  auto graph = opts_.audio->createCaptureGraph();
  if (!graph) return done(fail(graph.error()));
  ctx_ = std::move(graph.value());

  // Loading the codec is a second wait during which capture may be released, so it needs a
  // snapshot and check of its own.
  const uint64_t generation = generation_;
  std::weak_ptr<bool> alive = alive_;
  opts_.codec->loadCodec([this, alive, generation, echoCancellation, done](auto codec) {
    if (alive.expired() || generation != generation_) {
      return done(fail("capture was stopped while starting"));
    }
    finishStart(std::move(codec), echoCancellation, done);
  });
}

void MicCapture::finishStart(Result<CodecLibrary> codec, bool echoCancellation,
                             const Completion<CaptureStatus>& done) {
  if (!codec) return done(fail(codec.error()));
  auto encoder = VoiceEncoder::create(codec.value(), opts_.bitrate);
  if (!encoder) return done(fail(encoder.error()));
  encoder_.emplace(std::move(encoder.value()));

  std::function<void()> posted;
  // Runs on the audio thread, hence the capture of the bell alone: no member of MicCapture is read
  // from there.
  if (frameBell_) posted = [bell = frameBell_.get()] { bell->ring(); };
  processor_ = std::make_shared<PcmCaptureProcessor>(32, std::move(posted));
  auto node = ctx_->createProcessorNode(std::make_shared<ProcessorNode>(processor_));
  if (!node) return done(fail(node.error()));
  node_ = std::move(node.value());
  if (!frameBell_) {
    collectTimer_ = opts_.timers->setInterval(opts_.collectMs, [this] { collectFrames(); });
  }

  auto source = ctx_->createSource(*stream_);
  if (!source) return done(fail(source.error()));
  source_ = std::move(source.value());
  if (auto connected = source_->connect(*node_); !connected) return done(fail(connected.error()));

  // The gate may have been opened while there was no processor to tell. A new processor begins
  // closed at run 0, so it gets the current state before the start is reported as done.
  sendGate();
  done(CaptureStatus{true, "capturing", echoCancellation});
}

void MicCapture::setTransmitting(bool on) {
  // Only a change from closed to open begins a new transmission; a repeated true keeps the
  // numbering. Both counters change before sendGate(), so the message carries the new run.
  if (on && !transmitting_) {
    seq_ = 0;
    ++run_;
    // A transmission is a stream of its own: nothing of the last one may reach its first frame.
    if (encoder_) {
      // A failed reset is reported but does not keep the gate from opening.
      if (auto reset = encoder_->reset(); !reset) report(reset.error());
    }
  }
  transmitting_ = on;
  sendGate();
}

void MicCapture::sendGate() {
  // Before the processor's own gate, so that what it lets through is processed (all but,
  // at most, the 10 ms block the audio thread has in hand).
  if (stream_) stream_->setWanted(transmitting_);
  // Without a processor the state simply stays in transmitting_ and run_, and finishStart sends it
  // later.
  if (!processor_) return;
  if (!processor_->postMessage({transmitting_, run_})) report("capture gate message lost");
}

void MicCapture::listInputs(Completion<std::vector<InputDevice>> done) {
  std::vector<InputDevice> inputs;
  if (opts_.audio) {
    size_t position = 0;
    for (const engine::DeviceInfo& d : opts_.audio->listInputs()) {
      // Counts named devices too, so an unnamed device after one named one becomes "INPUT 2",
      // matching its place in the list.
      ++position;
      inputs.push_back(
          {d.deviceId, d.label.empty() ? "INPUT " + std::to_string(position) : d.label});
    }
  }
  opts_.timers->setTimeout(0, [done, inputs] { done(inputs); });
}

void MicCapture::useDevice(std::optional<std::string> deviceId, Completion<CaptureStatus> done) {
  const bool gate = transmitting_;
  // Not stop(), which would close the gate. As seq_ and run_ are left alone too, a packet numbered
  // 41 from the old device is followed by 42 from the new one.
  stopStreamOnly();
  std::weak_ptr<bool> alive = alive_;
  start(std::move(deviceId), [this, alive, gate, done](Result<CaptureStatus> status) {
    if (!alive.expired()) {
      transmitting_ = gate;
      sendGate();
    }
    done(std::move(status));
  });
}

void MicCapture::stop() {
  stopStreamOnly();
  // The next start therefore comes up with the gate closed unless setTransmitting(true) is called
  // again.
  transmitting_ = false;  // no message: the processor is gone
}

void MicCapture::stopStreamOnly() {
  // Raised even when nothing is open, because a start may be waiting for its probe with none of
  // the members below set yet.
  ++generation_;
  // This test covers the timer as well: finishStart sets collectTimer_ only after node_.
  if (node_) {
    if (collectTimer_) opts_.timers->clear(*collectTimer_);
    collectTimer_.reset();
    node_->disconnect();
  }
  node_.reset();
  processor_.reset();
  if (source_) source_->disconnect();
  source_.reset();
  if (encoder_) encoder_->destroy();
  encoder_.reset();
  if (stream_) stream_->stopTracks();
  stream_.reset();
  if (ctx_) ctx_->close();
  ctx_.reset();
}

void MicCapture::collectFrames() {
  if (!processor_) return;
  // Hold the processor: a callback below may release capture.
  std::shared_ptr<PcmCaptureProcessor> processor = processor_;
  // Reading the count also clears it, so each loss is reported once.
  if (uint64_t dropped = processor->takeDroppedFrames()) {
    report("capture fell behind: " + std::to_string(dropped) + " frames dropped");
  }
  // The loop empties the ring, however many frames wait. It ends early when processor_ is no
  // longer the one held, as after an onFrame handler that calls stop().
  PcmCaptureProcessor::Frame frame;
  while (processor == processor_ && processor->takeFrame(frame)) onPcm(std::move(frame));
}

void MicCapture::onPcm(PcmCaptureProcessor::Frame frame) {
  // Frames still in the ring when the gate closes are discarded here, not sent late.
  if (!transmitting_ || !encoder_) return;
  // Posted during an earlier opening of the gate: never part of this transmission.
  if (frame.run != run_) return;
  if (frame.samples.size() != size_t(FRAME_SAMPLES)) return;
  // Taken before encoding, so a failure leaves a visible gap: if frame 7 cannot be encoded, the
  // next packet is 8.
  const uint32_t seq = seq_++;
  auto packet = encoder_->encode(frame.samples);
  if (!packet) return report(packet.error());  // the number stays used
  if (!opts_.onFrame) return;
  // An exception from the owner's handler is reported here so that it does not cut short the
  // draining of the ring.
  try {
    opts_.onFrame(seq, std::move(packet.value()));
  } catch (const std::exception& e) {
    report(e.what());
  }
}

void MicCapture::report(const std::string& error) const {
  if (opts_.onError) opts_.onError(error);
}

}  // namespace kestrel::panel
