/*
 * Simulates one output and one input device in memory, with no hardware behind them. Each step()
 * carries one block through the pair: the open output's sink renders it, it is recorded and fed
 * into a delayed, attenuated echo, and that echo plus queued samples goes to the open input's
 * sink. Blocks are driven by a thread of the backend's own in realtime mode, or by whoever calls
 * step(). One mutex guards the shared state and is held while sinks run, so closing a stream from
 * another thread waits for the block in progress.
 */
#include "panel/engine/backends/virtual_backend.h"

#include <algorithm>
#include <chrono>

namespace kestrel::panel::engine {

// The caller owns the stream; the backend keeps only a raw pointer to it, which the destructor
// clears through close(). The backend must therefore outlive its streams. Failure and stall are
// final for a stream: only a newly opened one plays again.
class VirtualBackend::Stream : public DeviceStream {
 public:
  Stream(VirtualBackend& owner, bool output, double latency)
      : owner_(owner), output_(output), latency_(latency) {}
  ~Stream() override { owner_.close(output_); }
  double latencySeconds() const override { return latency_; }
  bool failed() const override { return failed_.load(); }
  bool pausable() const override { return true; }
  void setRunning(bool running) override { paused_ = !running; }
  void fail() { failed_ = true; }
  void stall() { stalled_ = true; }
  // Whether the device asks this stream for audio now.
  bool plays() const { return !failed_ && !stalled_ && !paused_; }

 private:
  VirtualBackend& owner_;
  bool output_;
  double latency_;
  // Atomic because the owner of the stream reads and sets these without the backend's mutex, while
  // step() reads them on its own thread.
  std::atomic<bool> failed_{false};
  std::atomic<bool> stalled_{false};
  std::atomic<bool> paused_{false};
};

namespace {

// An empty id means the default, which is the first device listed. The pointer leads into the
// given vector and is null when nothing matches.
const DeviceInfo* findDevice(const std::vector<DeviceInfo>& devices, const std::string& id) {
  if (devices.empty()) return nullptr;
  if (id.empty()) return &devices.front();
  for (const DeviceInfo& d : devices) {
    if (d.deviceId == id) return &d;
  }
  return nullptr;
}

}  // namespace

// The echo line starts with the delay's worth of silence, which is what makes the loopback late by
// that many frames.
VirtualBackend::VirtualBackend(VirtualDeviceOptions options)
    : options_(std::move(options)), echo_(options_.loopbackDelayFrames, 0.0f) {
  if (options_.realtime) {
    // Set before the thread starts, or run() could find it false and return at once.
    running_ = true;
    thread_ = std::thread([this] { run(); });
  }
}

VirtualBackend::~VirtualBackend() {
  running_ = false;
  // The thread uses the members, so it has to end before they are destroyed; it first finishes its
  // current block and sleep.
  if (thread_.joinable()) thread_.join();
}

std::vector<DeviceInfo> VirtualBackend::outputs() {
  std::lock_guard lock(mutex_);
  return outputGone_ ? std::vector<DeviceInfo>{} : options_.outputs;
}

std::vector<DeviceInfo> VirtualBackend::inputs() {
  std::lock_guard lock(mutex_);
  return inputGone_ ? std::vector<DeviceInfo>{} : options_.inputs;
}

Result<std::unique_ptr<DeviceStream>> VirtualBackend::openOutput(const std::string& deviceId,
                                                                 RenderSink& sink) {
  std::lock_guard lock(mutex_);
  if (options_.outputs.empty() || (outputGone_ && deviceId.empty())) return fail("no audio output");
  if (outputGone_ || !findDevice(options_.outputs, deviceId)) {
    return fail("audio output device not found");
  }
  // A failed stream still occupies the device: it has to be destroyed before another can be
  // opened.
  if (output_) return fail("audio output is busy");
  output_ = &sink;
  const double latency = static_cast<double>(options_.loopbackDelayFrames) / kSampleRate;
  auto stream = std::make_unique<Stream>(*this, true, latency);
  outputStream_ = stream.get();
  return std::unique_ptr<DeviceStream>(std::move(stream));
}

Result<std::unique_ptr<DeviceStream>> VirtualBackend::openInput(const std::string& deviceId,
                                                                CaptureSink& sink) {
  std::lock_guard lock(mutex_);
  if (options_.inputs.empty() || (inputGone_ && deviceId.empty())) return fail("no audio input");
  const DeviceInfo* device = inputGone_ ? nullptr : findDevice(options_.inputs, deviceId);
  if (!device) return fail("audio input device not found");
  if (input_) return fail("audio input is busy");
  input_ = &sink;
  // The resolved id, so opening with an empty id still shows which device was taken.
  inputId_ = device->deviceId;
  auto stream = std::make_unique<Stream>(*this, false, 0.0);
  inputStream_ = stream.get();
  return std::unique_ptr<DeviceStream>(std::move(stream));
}

void VirtualBackend::close(bool output) {
  std::lock_guard lock(mutex_);
  if (output) {
    output_ = nullptr;
    outputStream_ = nullptr;
  } else {
    input_ = nullptr;
    inputStream_ = nullptr;
    inputId_.clear();
  }
}

// The device leaves the list and its open stream fails, whereas failOutput() leaves it listed and
// ready to be opened again.
void VirtualBackend::vanishOutput() {
  {
    std::lock_guard lock(mutex_);
    outputGone_ = true;
    if (outputStream_) outputStream_->fail();
  }
  // Raised after the lock is released, so that a handler may call back into the backend.
  raiseEvent();
}

void VirtualBackend::vanishInput() {
  {
    std::lock_guard lock(mutex_);
    inputGone_ = true;
    if (inputStream_) inputStream_->fail();
  }
  raiseEvent();
}

void VirtualBackend::failOutput() {
  {
    std::lock_guard lock(mutex_);
    if (outputStream_) outputStream_->fail();
  }
  raiseEvent();
}

void VirtualBackend::failInput() {
  {
    std::lock_guard lock(mutex_);
    if (inputStream_) inputStream_->fail();
  }
  raiseEvent();
}

// A stall is silent: no event, the open stream just stops asking for or delivering audio.
void VirtualBackend::stallOutput() {
  std::lock_guard lock(mutex_);
  if (outputStream_) outputStream_->stall();
}

void VirtualBackend::stallInput() {
  std::lock_guard lock(mutex_);
  if (inputStream_) inputStream_->stall();
}

void VirtualBackend::returnDevices() {
  {
    std::lock_guard lock(mutex_);
    outputGone_ = inputGone_ = false;
  }
  raiseEvent();
}

void VirtualBackend::step(size_t frames) {
  std::lock_guard lock(mutex_);
  // Starts as silence, so an output that is closed, paused, stalled or failed still moves the
  // recording and the echo on by a full block.
  outBlock_.assign(frames, 0.0f);
  const bool outputPlays = output_ && outputStream_->plays();
  if (outputPlays) output_->render(outBlock_.data(), frames);
  // Taking the smaller value first keeps the unsigned subtraction from wrapping. With a limit of
  // 1000 and 900 recorded, a block of 480 adds only its first 100 samples; once full, later audio
  // is dropped.
  const size_t room =
      options_.recordLimitFrames - std::min(options_.recordLimitFrames, recording_.size());
  recording_.insert(recording_.end(), outBlock_.begin(),
                    outBlock_.begin() + static_cast<std::ptrdiff_t>(std::min(room, frames)));
  for (float s : outBlock_) echo_.push_back(s * options_.loopbackGain);

  inBlock_.assign(frames, 0.0f);
  // Queued samples are used up even when no input is open. If fewer than a block remain, the rest
  // of the block stays silent.
  const size_t fromQueue = std::min(frames, queued_.size() - queuedPos_);
  std::copy_n(queued_.begin() + static_cast<std::ptrdiff_t>(queuedPos_), fromQueue,
              inBlock_.begin());
  queuedPos_ += fromQueue;
  if (queuedPos_ == queued_.size()) {
    queued_.clear();
    queuedPos_ = 0;
  }
  // The echo line holds the delay plus this block, so it never runs short here. With a delay of
  // 480 and a block of 960, the first 480 samples are older audio, the next 480 are the start of
  // this block, and 480 stay for the next step.
  for (size_t i = 0; i < frames; ++i) inBlock_[i] += echo_[i];
  echo_.erase(echo_.begin(), echo_.begin() + static_cast<std::ptrdiff_t>(frames));
  if (input_ && inputStream_->plays()) input_->capture(inBlock_.data(), frames);
  stepped_ += frames;
}

// Asks the sink directly, whether or not its stream is paused, stalled or failed, and adds nothing
// to the recording or the echo.
void VirtualBackend::renderInto(std::span<float> out) {
  std::lock_guard lock(mutex_);
  // The mix writes every sample it is asked for, as a sound server's buffer gets it.
  if (output_) {
    output_->render(out.data(), out.size());
  } else {
    std::fill(out.begin(), out.end(), 0.0f);
  }
}

void VirtualBackend::deliverInput(std::span<const float> in) {
  std::lock_guard lock(mutex_);
  if (input_) input_->capture(in.data(), in.size());
}

void VirtualBackend::queueInput(std::span<const float> samples) {
  std::lock_guard lock(mutex_);
  queued_.insert(queued_.end(), samples.begin(), samples.end());
}

std::vector<float> VirtualBackend::takeRecording() {
  std::lock_guard lock(mutex_);
  // Leaves the recording empty, so the limit counts afresh from here.
  return std::exchange(recording_, {});
}

bool VirtualBackend::outputOpen() const {
  std::lock_guard lock(mutex_);
  return output_ != nullptr;
}

bool VirtualBackend::inputOpen() const {
  std::lock_guard lock(mutex_);
  return input_ != nullptr;
}

std::string VirtualBackend::inputDeviceId() const {
  std::lock_guard lock(mutex_);
  return inputId_;
}

void VirtualBackend::run() {
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(static_cast<double>(options_.blockFrames) / kSampleRate));
  auto next = Clock::now();
  while (running_) {
    step(options_.blockFrames);
    // Advancing from the previous deadline rather than from now keeps the time spent in step()
    // from adding up as drift. A late block is followed by shorter sleeps, or none, until the pace
    // is caught up; 480 frames at 48000 Hz give 10 ms.
    next += period;
    std::this_thread::sleep_until(next);
  }
}

}  // namespace kestrel::panel::engine
