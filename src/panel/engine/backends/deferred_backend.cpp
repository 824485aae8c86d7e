/*
 * Puts off choosing a backend to a job on the worker, then passes calls on to the one chosen. The
 * lists and opens go through chosen(), which gives null until made_ is set, so before that lists
 * are empty and opens fail.
 */
#include "panel/engine/backends/deferred_backend.h"

namespace kestrel::panel::engine {

DeferredBackend::DeferredBackend(DeviceWorker& worker, Chooser choose) {
  worker.post([this, choose = std::move(choose)] {
    chosen_ = choose();
    // Hooked up before made_ is set, so nobody can open a device through this object while the
    // chosen backend's events still go nowhere.
    if (chosen_) chosen_->setEventHook([this] { raiseEvent(); });
    // The release pairs with the acquire in choiceMade(): a thread that reads true also sees
    // chosen_ as written.
    made_.store(true, std::memory_order_release);
    raiseEvent();  // whatever waited for a device may find one now
  });
}

AudioBackend* DeferredBackend::chosen() const {
  return choiceMade() ? chosen_.get() : nullptr;
}

std::vector<DeviceInfo> DeferredBackend::outputs() {
  AudioBackend* backend = chosen();
  return backend ? backend->outputs() : std::vector<DeviceInfo>{};
}

std::vector<DeviceInfo> DeferredBackend::inputs() {
  AudioBackend* backend = chosen();
  return backend ? backend->inputs() : std::vector<DeviceInfo>{};
}

Result<std::unique_ptr<DeviceStream>> DeferredBackend::openOutput(const std::string& deviceId,
                                                                  RenderSink& sink) {
  AudioBackend* backend = chosen();
  if (!backend) return fail("no audio output");
  return backend->openOutput(deviceId, sink);
}

Result<std::unique_ptr<DeviceStream>> DeferredBackend::openInput(const std::string& deviceId,
                                                                 CaptureSink& sink) {
  AudioBackend* backend = chosen();
  if (!backend) return fail("no audio input");
  return backend->openInput(deviceId, sink);
}

// Before the choice, devices are still to come.
bool DeferredBackend::announcesDevices() const {
  if (!choiceMade()) return true;
  // A choice that came out null gives false, as no device will turn up later.
  return chosen_ && chosen_->announcesDevices();
}

}  // namespace kestrel::panel::engine
