// The engine's microphone streams and capture graphs: UI-thread handles over an input
// device stream and its InputPath.
#pragma once

#include <functional>
#include <memory>

#include "panel/engine/audio_backend.h"
#include "panel/engine/audio_platform.h"
#include "panel/engine/input_path.h"

namespace kestrel::panel::engine {

// Ties an InputPath to the device stream opened for it and answers the interface's questions from
// the pair. A null device_ stands for a stream that is no longer live, and its latency then reads
// as 0.
class EngineMicStream : public MicStream {
 public:
  EngineMicStream(std::shared_ptr<InputPath> path, std::unique_ptr<DeviceStream> device,
                  std::function<void()> onStopped);
  ~EngineMicStream() override;

  bool hasAudioTrack() const override { return true; }
  bool echoCancellation() const override { return path_->echoCancellationActive(); }
  void stopTracks() override;

  const std::shared_ptr<InputPath>& path() const { return path_; }
  bool live() const { return device_ != nullptr; }
  double latencySeconds() const { return device_ ? device_->latencySeconds() : 0.0; }

 private:
  // Declared before device_, so on destruction the device stream goes first, while this reference
  // still holds the path.
  std::shared_ptr<InputPath> path_;
  std::unique_ptr<DeviceStream> device_;
  std::function<void()> onStopped_;
};

class EngineCaptureGraph : public CaptureGraph {
 public:
  Result<std::unique_ptr<ProcessorNode>> createProcessorNode(
      std::shared_ptr<CaptureProcessor> processor) override;
  Result<std::unique_ptr<StreamSource>> createSource(MicStream& stream) override;
  // Sets a flag and nothing else; nodes and sources already handed out are not touched here.
  void close() override { closed_ = true; }

 private:
  bool closed_ = false;
};

}  // namespace kestrel::panel::engine
