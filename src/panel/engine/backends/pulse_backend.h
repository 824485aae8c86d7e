// Audio devices through the desktop's sound server (PulseAudio, or PipeWire's PulseAudio
// server) on libpulse's threaded main loop: one thread of the library's carries both
// streams' callbacks and the server's device announcements. Device ids are the server's sink
// and source names, which stay the same across runs. Streams run at 48000 Hz mono with
// 10 ms periods.
#pragma once

#include <memory>
#include <string>

#include "panel/engine/audio_backend.h"

namespace kestrel::panel::engine {

class PulseBackend : public AudioBackend {
 public:
  // Fails when there is no server (nothing takes the connection, or it refuses us). A server
  // that takes it but does not answer by the deadline still gives a backend: its calls fail
  // with "sound server: no answer" until the server answers, and then it raises a device
  // event. Never starts a server itself.
  static Result<std::unique_ptr<PulseBackend>> create(const std::string& appName = "Kestrel Radio");
  ~PulseBackend() override;
  PulseBackend(const PulseBackend&) = delete;
  PulseBackend& operator=(const PulseBackend&) = delete;

  // Inputs are the server's sources without the monitors of its sinks: those are no
  // microphones. A monitor can still be opened by its name.
  std::vector<DeviceInfo> outputs() override;
  std::vector<DeviceInfo> inputs() override;
  Result<std::unique_ptr<DeviceStream>> openOutput(const std::string& deviceId,
                                                   RenderSink& sink) override;
  Result<std::unique_ptr<DeviceStream>> openInput(const std::string& deviceId,
                                                  CaptureSink& sink) override;
  bool announcesDevices() const override { return true; }
  // Whether the server has answered and the connection stands.
  bool answering() const;

  class Impl;

 private:
  PulseBackend();
  std::unique_ptr<Impl> impl_;
};

}  // namespace kestrel::panel::engine
