// The engine's microphone streams and capture graphs: UI-thread handles over an input
// device stream and its InputPath. The device under a stream may go and be replaced by the
// engine while the stream, its path and the processors on it stay.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "panel/engine/audio_backend.h"
#include "panel/engine/audio_platform.h"
#include "panel/engine/capture/input_path.h"

namespace kestrel::panel::engine {

class EngineMicStream : public MicStream {
 public:
  EngineMicStream(std::shared_ptr<InputPath> path, std::unique_ptr<DeviceStream> device,
                  std::function<void()> onStopped);
  ~EngineMicStream() override;

  bool hasAudioTrack() const override { return true; }
  bool echoCancellation() const override { return path_->echoCancellationActive(); }
  void stopTracks() override;
  bool live() const override { return device_ != nullptr; }
  void setOnLiveChange(std::function<void(bool live)> handler) override {
    onLiveChange_ = std::move(handler);
  }

  void setWanted(bool wanted) override;
  bool wanted() const { return wanted_; }

  const std::shared_ptr<InputPath>& path() const { return path_; }
  bool stopped() const { return stopped_; }
  double latencySeconds() const { return device_ ? device_->latencySeconds() : 0.0; }
  const std::string& deviceId() const { return deviceId_; }
  void setDeviceId(std::string id) { deviceId_ = std::move(id); }

  // ---- the engine ----
  bool deviceFailed() const { return device_ && device_->failed(); }
  // Called on the UI thread after setWanted.
  void setOnWantedChange(std::function<void()> handler) { onWantedChange_ = std::move(handler); }
  // Pauses the device while nobody listens and voice processing is warm; runs it otherwise.
  void updateRunning();
  // The device went away: capture stops, the processors stay attached for its return.
  void loseDevice();
  void replaceDevice(std::unique_ptr<DeviceStream> device);

 private:
  std::shared_ptr<InputPath> path_;
  std::unique_ptr<DeviceStream> device_;
  std::function<void()> onStopped_;
  std::function<void(bool)> onLiveChange_;
  std::function<void()> onWantedChange_;
  std::string deviceId_;  // empty: the default input, whichever it is now
  bool stopped_ = false;
  bool wanted_ = true;
  bool running_ = true;  // the device's state as last set
};

class EngineCaptureGraph : public CaptureGraph {
 public:
  Result<std::unique_ptr<ProcessorNode>> createProcessorNode(
      std::shared_ptr<CaptureProcessor> processor) override;
  Result<std::unique_ptr<StreamSource>> createSource(MicStream& stream) override;
  void close() override { closed_ = true; }

 private:
  bool closed_ = false;
};

}  // namespace kestrel::panel::engine
