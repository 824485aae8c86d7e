// A backend chosen on the device worker, so that a program starts at once: the first call to
// the desktop's sound server, which may not answer for seconds or at all, happens there. Until
// the choice is made it has no devices and counts as a backend that announces them, so the
// engine waits for its output and microphone; once made, it passes everything on and raises
// a device event, and the engine opens what it waits for.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "panel/engine/audio_backend.h"
#include "panel/engine/backends/device_worker.h"

namespace kestrel::panel::engine {

class DeferredBackend : public AudioBackend {
 public:
  // Runs on the worker; null when there are no devices at all.
  using Chooser = std::function<std::unique_ptr<AudioBackend>()>;

  // Posts the choice to `worker` at once. The worker must end its jobs before this goes (or
  // be left with this object, see ThreadDeviceWorker::stop).
  DeferredBackend(DeviceWorker& worker, Chooser choose);
  DeferredBackend(const DeferredBackend&) = delete;
  DeferredBackend& operator=(const DeferredBackend&) = delete;

  std::vector<DeviceInfo> outputs() override;
  std::vector<DeviceInfo> inputs() override;
  Result<std::unique_ptr<DeviceStream>> openOutput(const std::string& deviceId,
                                                   RenderSink& sink) override;
  Result<std::unique_ptr<DeviceStream>> openInput(const std::string& deviceId,
                                                  CaptureSink& sink) override;
  bool announcesDevices() const override;

  // The backend chosen; null before the choice, and when there was none to choose.
  AudioBackend* chosen() const;
  bool choiceMade() const { return made_.load(std::memory_order_acquire); }

 private:
  std::unique_ptr<AudioBackend> chosen_;  // written once, on the worker, before made_
  std::atomic<bool> made_{false};
};

}  // namespace kestrel::panel::engine
