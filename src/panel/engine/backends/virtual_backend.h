// Audio devices without hardware: for tests and machines without sound. Stepped by hand
// (a test calls step) or run by a thread at real-time pace. The input hears what a test
// queues plus, if asked, a delayed and scaled copy of the output, like a speaker heard by
// the microphone. A test can make the devices vanish, fail, stall and return, and the
// backend announces each change as a sound server would.
#pragma once

#include <atomic>
#include <mutex>
#include <span>
#include <thread>

#include "panel/engine/audio_backend.h"

namespace kestrel::panel::engine {

struct VirtualDeviceOptions {
  std::vector<DeviceInfo> outputs = {{"virtual:output", "Virtual output"}};
  std::vector<DeviceInfo> inputs = {{"virtual:input", "Virtual input"}};
  // True: a thread of the backend steps both devices by `blockFrames` at real-time pace.
  bool realtime = false;
  size_t blockFrames = 480;
  // The echo path from output to input.
  float loopbackGain = 0;
  size_t loopbackDelayFrames = 0;
  // The most output kept for takeRecording().
  size_t recordLimitFrames = 48000 * 120;
};

class VirtualBackend : public AudioBackend {
 public:
  explicit VirtualBackend(VirtualDeviceOptions options = {});
  ~VirtualBackend() override;

  std::vector<DeviceInfo> outputs() override;
  std::vector<DeviceInfo> inputs() override;
  Result<std::unique_ptr<DeviceStream>> openOutput(const std::string& deviceId,
                                                   RenderSink& sink) override;
  Result<std::unique_ptr<DeviceStream>> openInput(const std::string& deviceId,
                                                  CaptureSink& sink) override;
  // Configured without an output or an input, it stands for a machine whose devices are
  // fixed: what is missing stays missing.
  bool announcesDevices() const override {
    return !options_.outputs.empty() && !options_.inputs.empty();
  }

  // Faults. A device that vanishes fails its stream, leaves the lists and cannot be opened;
  // a failed stream ends while its device stays; a stalled stream stops asking for or
  // delivering audio without an error. `returnDevices` brings back what vanished.
  void vanishOutput();
  void vanishInput();
  void failOutput();
  void failInput();
  void stallOutput();
  void stallInput();
  void returnDevices();

  // Renders `frames` of output (recorded), then delivers `frames` of input. Hand-stepped
  // backends only; the real-time thread calls it itself. Time passes for a paused input too:
  // what it would have heard meanwhile is gone.
  void step(size_t frames);
  // Renders output straight into `out`, without recording or loopback.
  void renderInto(std::span<float> out);
  // Delivers `in` straight to the input, without the queue or the loopback.
  void deliverInput(std::span<const float> in);
  // Samples the input will deliver before falling back to silence.
  void queueInput(std::span<const float> samples);
  // The output rendered by step() since the last call.
  std::vector<float> takeRecording();
  // Frames stepped so far.
  size_t framesStepped() const { return stepped_.load(); }

  bool outputOpen() const;
  bool inputOpen() const;
  std::string inputDeviceId() const;

 private:
  class Stream;
  void close(bool output);
  void run();

  VirtualDeviceOptions options_;
  mutable std::mutex mutex_;  // the simulated hardware's own state, never the render path's
  RenderSink* output_ = nullptr;
  CaptureSink* input_ = nullptr;
  Stream* outputStream_ = nullptr;
  Stream* inputStream_ = nullptr;
  bool outputGone_ = false;
  bool inputGone_ = false;
  std::string inputId_;
  std::vector<float> queued_;
  size_t queuedPos_ = 0;
  std::vector<float> echo_;
  std::vector<float> recording_;
  std::vector<float> outBlock_;
  std::vector<float> inBlock_;
  std::atomic<size_t> stepped_{0};
  std::atomic<bool> running_{false};
  std::thread thread_;
};

}  // namespace kestrel::panel::engine
