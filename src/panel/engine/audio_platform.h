// The audio facilities the radio panel's classes use: output graphs with a clock, gain
// stages, one-shot buffers and oscillators; clip players; the microphone with its capture
// graph. The engine implements them; unit tests may substitute them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"

namespace kestrel::panel::engine {

inline constexpr int kSampleRate = 48000;
// Samples per quantum handed to a capture processor: the 10 ms block voice processing works
// on, handed on as soon as it is processed. A 20 ms frame is then exactly two quanta, begun
// with a block, and leaves with the block that completes it rather than waiting on a quantum
// that straddles two blocks.
inline constexpr size_t kQuantumFrames = 480;

struct DeviceInfo {
  std::string deviceId;  // stable across runs for the same device
  std::string label;     // may be empty
};

// An automatable value on an output graph's clock (times in seconds).
class AudioParam {
 public:
  virtual ~AudioParam() = default;
  // Sets the value at once, dropping any automation still to come.
  virtual void setValue(float value) = 0;
  virtual void setValueAtTime(float value, double time) = 0;
  // Ramps linearly from the previous event's value and time to `value` at `time`.
  virtual void linearRampToValueAtTime(float value, double time) = 0;
};

// A gain stage connected to the graph's output. Its value applies to everything connected
// to it, including audio already scheduled.
class GainStage {
 public:
  virtual ~GainStage() = default;
  virtual AudioParam& gain() = 0;
};

enum class Waveform { Sine, Square };

// An oscillator feeding one gain stage. It keeps sounding after its handle is dropped,
// until its stop time.
class Oscillator {
 public:
  virtual ~Oscillator() = default;
  virtual AudioParam& frequency() = 0;
  virtual Result<void> start(double time) = 0;
  virtual Result<void> stop(double time) = 0;
};

// A set of sources and gains on the shared output device and its clock.
class OutputGraph {
 public:
  virtual ~OutputGraph() = default;  // closes the graph when still open
  // Seconds on the output clock: frames rendered / 48000.
  virtual double currentTime() const = 0;
  // Where the clock stands at this moment, between the device's blocks: never behind
  // currentTime(), at most one block ahead of it. Platforms that cannot tell give currentTime().
  virtual double timeNow() const { return currentTime(); }
  virtual Result<std::shared_ptr<GainStage>> createGain() = 0;
  // Plays `samples` (mono, 48000 Hz) once through `gain`, starting exactly at `when`.
  virtual Result<void> startBuffer(GainStage& gain, std::vector<float> samples, double when) = 0;
  virtual Result<std::shared_ptr<Oscillator>> createOscillator(GainStage& gain,
                                                               Waveform waveform) = 0;
  // Silences and releases every source and gain of this graph.
  virtual void close() = 0;
};

// A short recorded clip, preloaded, with its own volume.
class ClipPlayer {
 public:
  virtual ~ClipPlayer() = default;
  virtual Result<void> preload() = 0;
  // Starts or resumes playback; fails when the platform refuses to play.
  virtual Result<void> play() = 0;
  virtual void pause() = 0;
  virtual void seekToStart() = 0;
  virtual void setMuted(bool muted) = 0;
  virtual void setVolume(float volume) = 0;  // 0 to 1
};

// A clip's encoded bytes (MP3), which outlive every player made from them.
struct ClipAsset {
  std::string name;
  std::span<const uint8_t> bytes;
};

// What the microphone stream is asked for.
struct MicConstraints {
  bool echoCancellation = true;
  bool noiseSuppression = true;
  bool autoGainControl = true;
  int channelCount = 1;
  int sampleRate = kSampleRate;
  std::optional<std::string> deviceId;  // exact: no fallback to another device
};

// An open microphone.
class MicStream {
 public:
  virtual ~MicStream() = default;
  virtual bool hasAudioTrack() const = 0;
  // What the track reports: whether echo cancellation is really running on it.
  virtual bool echoCancellation() const = 0;
  virtual void stopTracks() = 0;
  // Whether a device delivers audio now. A device that goes away leaves the stream open
  // and not live until the device, or the default one, is back.
  virtual bool live() const { return true; }
  // Called on the UI thread when the stream stops or starts being live.
  virtual void setOnLiveChange(std::function<void(bool live)> handler) { (void)handler; }
  // Whether the captured audio is used now (the transmit gate is open). While it is not, the
  // platform may save work: rest voice processing, deliver in larger blocks.
  virtual void setWanted(bool wanted) { (void)wanted; }
};

// The audio-thread half of a capture graph: called once per render quantum. Runs on the
// audio thread, so it must not allocate, lock, log or wait.
class CaptureProcessor {
 public:
  virtual ~CaptureProcessor() = default;
  // The first channel of the first input; empty while the graph is still connecting.
  virtual void process(std::span<const float> channel) = 0;
};

class ProcessorNode {
 public:
  virtual ~ProcessorNode() = default;
  virtual void disconnect() = 0;
};

class StreamSource {
 public:
  virtual ~StreamSource() = default;
  virtual Result<void> connect(ProcessorNode& node) = 0;
  virtual void disconnect() = 0;
};

// Feeds a microphone stream, in 128-sample quanta, to a processor on the audio thread.
class CaptureGraph {
 public:
  virtual ~CaptureGraph() = default;
  virtual Result<std::unique_ptr<ProcessorNode>> createProcessorNode(
      std::shared_ptr<CaptureProcessor> processor) = 0;
  virtual Result<std::unique_ptr<StreamSource>> createSource(MicStream& stream) = 0;
  virtual void close() = 0;
};

// The platform's audio, as one facility.
class AudioPlatform {
 public:
  virtual ~AudioPlatform() = default;

  virtual bool hasOutput() = 0;
  // Fails with "no audio output" when there is no output device.
  virtual Result<std::unique_ptr<OutputGraph>> createOutputGraph() = 0;

  virtual bool hasClipPlayers() = 0;
  virtual Result<std::unique_ptr<ClipPlayer>> createClipPlayer(const ClipAsset& clip) = 0;

  virtual bool canRunProcessor() = 0;
  // Whether microphones can be asked for at all (whether one exists is hasInput()).
  virtual bool canOpenMicrophones() = 0;
  virtual bool hasInput() = 0;
  virtual std::vector<DeviceInfo> listInputs() = 0;
  // Fails with "no audio input" when there is none, or when the named device is absent. A
  // platform that cannot tell without waiting on another process gives a stream at once
  // instead, which becomes live when its device opens.
  virtual Result<std::unique_ptr<MicStream>> openMicrophone(const MicConstraints& constraints) = 0;
  virtual Result<std::unique_ptr<CaptureGraph>> createCaptureGraph() = 0;
};

}  // namespace kestrel::panel::engine
