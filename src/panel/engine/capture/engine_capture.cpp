/*
 * Links capture processors to a microphone whose device can come and go. The graph wraps a
 * processor in a node and a stream's InputPath in a source; connecting source to node attaches the
 * processor to that path. The stream owns the device but shares the path, so losing the device
 * leaves the attachment standing, while stopTracks ends both for good.
 */
#include "panel/engine/capture/engine_capture.h"

namespace kestrel::panel::engine {
namespace {

class EngineProcessorNode : public ProcessorNode {
 public:
  explicit EngineProcessorNode(std::shared_ptr<CaptureProcessor> processor)
      : processor_(std::move(processor)) {}
  ~EngineProcessorNode() override { disconnect(); }

  void disconnect() override {
    if (auto path = path_.lock()) path->detach();
    path_.reset();
  }
  Result<void> connectTo(const std::shared_ptr<InputPath>& path) {
    disconnect();
    if (auto attached = path->attach(processor_); !attached) return attached;
    path_ = path;
    return {};
  }

 private:
  std::shared_ptr<CaptureProcessor> processor_;
  // Weak, so a node does not keep the path alive, and disconnecting after the path is gone does
  // nothing.
  std::weak_ptr<InputPath> path_;
};

class EngineStreamSource : public StreamSource {
 public:
  explicit EngineStreamSource(std::shared_ptr<InputPath> path) : path_(std::move(path)) {}
  ~EngineStreamSource() override { disconnect(); }

  Result<void> connect(ProcessorNode& node) override {
    auto* ours = dynamic_cast<EngineProcessorNode*>(&node);
    if (!ours) return fail("processor node of another platform");
    if (!path_) return fail("stream source is disconnected");
    return ours->connectTo(path_);
  }
  // Final: with the path let go, a later connect fails.
  void disconnect() override {
    if (path_) path_->detach();
    path_.reset();
  }

 private:
  std::shared_ptr<InputPath> path_;
};

}  // namespace

EngineMicStream::EngineMicStream(std::shared_ptr<InputPath> path,
                                 std::unique_ptr<DeviceStream> device,
                                 std::function<void()> onStopped)
    : path_(std::move(path)), device_(std::move(device)), onStopped_(std::move(onStopped)) {}

EngineMicStream::~EngineMicStream() {
  stopTracks();
}

void EngineMicStream::stopTracks() {
  if (stopped_) return;
  stopped_ = true;
  device_.reset();  // no capture callback runs after this
  // Empties both rings and clears the processor from this thread, which is allowed only once the
  // device is gone.
  path_->releaseAll();
  onLiveChange_ = nullptr;
  if (onStopped_) std::exchange(onStopped_, nullptr)();
}

void EngineMicStream::loseDevice() {
  if (!device_) return;
  device_.reset();
  if (onLiveChange_) onLiveChange_(false);
}

void EngineMicStream::setWanted(bool wanted) {
  wanted_ = wanted;
  // The path learns of it before the device resumes, or the first blocks could still be treated as
  // unwanted.
  path_->setWanted(wanted);
  if (device_) device_->setEager(wanted);
  updateRunning();
  if (onWantedChange_) onWantedChange_();
}

// The microphone stays open, so the first syllable is not lost to opening a device, but an
// open one that nobody listens to need not wake anybody: it pauses, and resumes as the
// gate opens, its first block starting afresh.
void EngineMicStream::updateRunning() {
  if (!device_ || !device_->pausable()) return;
  // Even unwanted, the device runs until the path is warm: 200 processed blocks of 480 frames, 2 s
  // at 48000 Hz. Warming up pauses nothing by itself; a later call here does.
  const bool run = wanted_ || !path_->warm();
  if (run == running_) return;
  running_ = run;
  // Set before the device resumes, so samples left from before the pause are not joined to new
  // ones in one block.
  if (run) path_->restart();
  device_->setRunning(run);
}

void EngineMicStream::replaceDevice(std::unique_ptr<DeviceStream> device) {
  if (stopped_) return;
  device_ = std::move(device);
  // Had the old device been paused, a leftover false would make updateRunning see no change and
  // leave an unwanted new device running.
  running_ = true;  // streams start running
  if (device_) device_->setEager(wanted_);
  path_->restart();
  updateRunning();
  if (onLiveChange_) onLiveChange_(true);
}

Result<std::unique_ptr<ProcessorNode>> EngineCaptureGraph::createProcessorNode(
    std::shared_ptr<CaptureProcessor> processor) {
  if (closed_) return fail("capture graph is closed");
  if (!processor) return fail("no processor");
  return std::unique_ptr<ProcessorNode>(
      std::make_unique<EngineProcessorNode>(std::move(processor)));
}

Result<std::unique_ptr<StreamSource>> EngineCaptureGraph::createSource(MicStream& stream) {
  if (closed_) return fail("capture graph is closed");
  auto* ours = dynamic_cast<EngineMicStream*>(&stream);
  if (!ours) return fail("microphone stream of another platform");
  // A stream that only lost its device is accepted, since a replacement will feed the same path.
  if (ours->stopped()) return fail("microphone stream has ended");
  return std::unique_ptr<StreamSource>(std::make_unique<EngineStreamSource>(ours->path()));
}

}  // namespace kestrel::panel::engine
