// Microphone capture on the UI thread: keeps the microphone open for the whole run (opening
// one takes long enough to clip a first syllable), keeps the transmit gate, numbers the
// frames the audio-thread processor posts from 0 at every opening of the gate, encodes each
// with a VoiceEncoder and hands packet and number to its owner.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/completion.h"
#include "panel/audio/codec_loader.h"
#include "panel/audio/opus_codec.h"
#include "panel/audio/pcm_capture_processor.h"
#include "panel/engine/audio_platform.h"
#include "panel/platform/doorbell.h"
#include "panel/platform/timers.h"

namespace kestrel::panel {

struct InputDevice {
  std::string deviceId;
  std::string label;
};

struct CaptureStatus {
  bool supported = false;
  std::string detail;                    // a short diagnostic, not shown to the user
  std::optional<bool> echoCancellation;  // from a successful start only
};

struct MicCaptureOptions {
  int bitrate = 24000;
  std::function<void(uint32_t seq, std::vector<uint8_t> packet)> onFrame = nullptr;
  std::function<void(const std::string& error)> onError = nullptr;

  // Facilities. Without `audio` there is no capture at all.
  engine::AudioPlatform* audio = nullptr;
  CodecLoader* codec = nullptr;  // shared with playback; none: capture loads its own
  Timers* timers = nullptr;      // required
  // Wakes the UI thread for each frame posted, so nothing polls while the gate is closed.
  // None: frames are collected every `collectMs` instead.
  Doorbells* doorbells = nullptr;
  double collectMs = 10;
};

// Whether this platform can capture: an audio-thread processor, a microphone facility and
// a codec that loads, checked in that order.
void probeCaptureSupport(engine::AudioPlatform* audio, CodecLoader& codec, Timers& timers,
                         Completion<CaptureStatus> done);

class MicCapture {
 public:
  explicit MicCapture(MicCaptureOptions options = {});
  ~MicCapture();
  MicCapture(const MicCapture&) = delete;
  MicCapture& operator=(const MicCapture&) = delete;

  // Opens the microphone (`deviceId` exactly, or the default) and the capture graph.
  void start(std::optional<std::string> deviceId, Completion<CaptureStatus> done);
  void setTransmitting(bool on);
  void listInputs(Completion<std::vector<InputDevice>> done);
  // Reopens capture on another device, keeping the gate and the numbering.
  void useDevice(std::optional<std::string> deviceId, Completion<CaptureStatus> done);
  void stop();
  // Releases the processor node, the source, the encoder, the stream and the graph, in
  // that order; the gate, the numbering and the device asked for stay.
  void stopStreamOnly();

  bool isTransmitting() const { return transmitting_; }
  const std::optional<std::string>& deviceId() const { return currentDeviceId_; }
  // Whether the microphone delivers audio now: its device may go away and come back.
  bool live() const { return stream_ && stream_->live(); }
  // Called on the UI thread when the open microphone stops or starts being live.
  void setOnLiveChange(std::function<void(bool live)> handler) {
    onLiveChange_ = std::move(handler);
  }

 private:
  void continueStart(CaptureStatus probed, std::optional<std::string> deviceId,
                     const Completion<CaptureStatus>& done);
  void finishStart(Result<CodecLibrary> codec, bool echoCancellation,
                   const Completion<CaptureStatus>& done);
  void sendGate();
  void collectFrames();
  void onPcm(PcmCaptureProcessor::Frame frame);
  void report(const std::string& error) const;

  MicCaptureOptions opts_;
  std::unique_ptr<CodecLoader> ownCodec_;

  std::unique_ptr<engine::MicStream> stream_;
  std::unique_ptr<engine::CaptureGraph> ctx_;
  std::unique_ptr<engine::ProcessorNode> node_;
  std::unique_ptr<engine::StreamSource> source_;
  std::shared_ptr<PcmCaptureProcessor> processor_;
  std::optional<VoiceEncoder> encoder_;
  std::optional<TimerId> collectTimer_;
  std::unique_ptr<Doorbell> frameBell_;  // outlives every stream, so no processor rings a gone one
  std::function<void(bool)> onLiveChange_;

  bool transmitting_ = false;
  uint32_t seq_ = 0;
  uint32_t run_ = 0;  // openings of the gate; frames of an earlier one are never encoded
  std::optional<std::string> currentDeviceId_;

  uint64_t generation_ = 0;  // a release makes a start still under way give up
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kestrel::panel
