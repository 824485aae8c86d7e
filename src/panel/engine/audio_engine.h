// The audio engine: the panel's AudioPlatform on top of a device backend. One output device
// at 48000 Hz shared by every output graph (opened on first use), and one microphone at a
// time. UI thread only; the backend's audio threads see the mixer and the input path.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "panel/engine/audio_backend.h"
#include "panel/engine/audio_platform.h"
#include "panel/engine/output_mixer.h"
#include "panel/engine/spsc_ring.h"

namespace kestrel::panel::engine {

class InputPath;
class EngineMicStream;

struct AudioEngineOptions {
  // The devices; not owned, and must outlive the engine. None: no audio at all.
  AudioBackend* backend = nullptr;
  std::string outputDeviceId;  // empty: the default output
};

class AudioEngine : public AudioPlatform {
 public:
  explicit AudioEngine(AudioEngineOptions options = {});
  ~AudioEngine() override;
  AudioEngine(const AudioEngine&) = delete;
  AudioEngine& operator=(const AudioEngine&) = delete;

  bool hasOutput() override;
  Result<std::unique_ptr<OutputGraph>> createOutputGraph() override;

  bool hasClipPlayers() override;
  Result<std::unique_ptr<ClipPlayer>> createClipPlayer(const ClipAsset& clip) override;

  bool canRunProcessor() override { return true; }
  bool canOpenMicrophones() override { return options_.backend != nullptr; }
  bool hasInput() override;
  std::vector<DeviceInfo> listInputs() override;
  Result<std::unique_ptr<MicStream>> openMicrophone(const MicConstraints& constraints) override;
  Result<std::unique_ptr<CaptureGraph>> createCaptureGraph() override;

  // Opens the output device now rather than at the first graph.
  Result<void> openOutput();
  double currentTime() const { return core_->mixer.currentTime(); }
  // Frees what the audio thread has finished with.
  void collect() { core_->mixer.collect(); }

 private:
  // Shared with every handle, so a handle that outlives the engine stays harmless.
  struct Core {
    SpscRing<float> reverse{kSampleRate / 2};
    OutputMixer mixer{&reverse};
  };

  void updateEchoDelay();

  AudioEngineOptions options_;
  std::shared_ptr<Core> core_;
  std::shared_ptr<OutputMixer> mixer_;  // aliases core_
  std::unique_ptr<DeviceStream> output_;
  // Clips decoded once, shared by every player of the same clip.
  std::map<std::string, std::shared_ptr<const std::vector<float>>> clips_;
  std::weak_ptr<InputPath> micPath_;
  double micLatency_ = 0;
  std::shared_ptr<bool> micOpen_ = std::make_shared<bool>(false);
};

}  // namespace kestrel::panel::engine
