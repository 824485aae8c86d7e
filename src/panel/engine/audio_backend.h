// A source of audio devices: PortAudio for real ones, the virtual backend for tests and
// machines without sound. The engine sees mono float blocks at 48000 Hz either way.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/result.h"
#include "panel/engine/audio_platform.h"

namespace kestrel::panel::engine {

// Called on the device's audio thread to fill the next block of output.
class RenderSink {
 public:
  virtual ~RenderSink() = default;
  virtual void render(float* out, size_t frames) = 0;
};

// Called on the device's audio thread with the next block of input.
class CaptureSink {
 public:
  virtual ~CaptureSink() = default;
  virtual void capture(const float* in, size_t frames) = 0;
};

// A running device stream. Destroying it stops it: no callback runs after the destructor.
class DeviceStream {
 public:
  virtual ~DeviceStream() = default;
  // Seconds between a sample and the device's converter (output) or from it (input).
  virtual double latencySeconds() const = 0;
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual std::vector<DeviceInfo> outputs() = 0;
  virtual std::vector<DeviceInfo> inputs() = 0;
  // An empty id means the default device. Fails with "no audio output" / "no audio input"
  // when there is no such device.
  virtual Result<std::unique_ptr<DeviceStream>> openOutput(const std::string& deviceId,
                                                           RenderSink& sink) = 0;
  virtual Result<std::unique_ptr<DeviceStream>> openInput(const std::string& deviceId,
                                                          CaptureSink& sink) = 0;
};

}  // namespace kestrel::panel::engine
