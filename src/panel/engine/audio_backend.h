// A source of audio devices: the desktop's sound server, PortAudio where none answers, the
// virtual backend for tests and machines without sound. The engine sees mono float blocks
// at 48000 Hz either way, and hears from the backend when devices come and go.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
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
  // True once the stream has stopped for good: its device went away, the server killed it
  // or it failed. Any thread may ask; the owner then drops it and opens another.
  virtual bool failed() const { return false; }
  // Pauses or resumes the stream's callbacks without giving the device up, so an output
  // with nothing to play does not wake anybody. Streams that cannot pause ignore it.
  virtual void setRunning(bool running) { (void)running; }
  virtual bool pausable() const { return false; }
  // An input that is eager delivers every period as soon as it is captured; one that is not
  // may deliver in larger blocks, waking its thread less often. Streams start eager.
  virtual void setEager(bool eager) { (void)eager; }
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
  // Called from the backend's own threads whenever a stream fails or the set of devices
  // changes; never from inside a render or capture callback's work. It must not block or
  // allocate.
  void setEventHook(std::function<void()> hook) {
    std::lock_guard lock(hookMutex_);
    hook_ = std::move(hook);
  }
  // True when devices can appear after start-up (a sound server announces them), so an
  // output that is missing now is worth waiting for.
  virtual bool announcesDevices() const { return false; }

 protected:
  // Device events are rare (a handful per device that comes or goes), so a lock here costs
  // nothing and lets the hook be cleared while the backend runs.
  void raiseEvent() const {
    std::lock_guard lock(hookMutex_);
    if (hook_) hook_();
  }

 private:
  mutable std::mutex hookMutex_;
  std::function<void()> hook_;
};

}  // namespace kestrel::panel::engine
