// Real audio devices through PortAudio, at 48000 Hz. Device identifiers are the host API's
// name and the device's name, so they survive a restart (PortAudio's indices do not).
#pragma once

#include "panel/engine/audio_backend.h"

namespace kestrel::panel::engine {

class PortAudioBackend : public AudioBackend {
 public:
  // Initialises PortAudio with the console noise of ALSA's and JACK's probing silenced.
  static Result<std::unique_ptr<PortAudioBackend>> create();
  ~PortAudioBackend() override;

  std::vector<DeviceInfo> outputs() override;
  std::vector<DeviceInfo> inputs() override;
  Result<std::unique_ptr<DeviceStream>> openOutput(const std::string& deviceId,
                                                   RenderSink& sink) override;
  Result<std::unique_ptr<DeviceStream>> openInput(const std::string& deviceId,
                                                  CaptureSink& sink) override;

 private:
  struct Device {
    int index;
    DeviceInfo info;
    int maxInputs;
    int maxOutputs;
  };
  PortAudioBackend() = default;
  const Device* find(const std::string& id, bool input) const;

  std::vector<Device> devices_;
  int defaultInput_ = -1;
  int defaultOutput_ = -1;
};

}  // namespace kestrel::panel::engine
