// "pcm-capture": the audio-thread half of microphone capture. It cuts render quanta of any
// length into 20 ms frames of 960 samples, converts each to signed 16-bit and posts it to
// the UI thread, but only while its transmit gate is open. Self-contained on purpose: it
// depends on nothing else of ours, and talks to the UI thread only through its own two
// preallocated lock-free rings, so the audio thread never allocates, locks or waits.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace kestrel::panel {

class PcmCaptureProcessor {
 public:
  static constexpr const char* kName = "pcm-capture";
  static constexpr size_t kFrameSamples = 960;

  // UI thread to processor: the new state of the gate. `run` numbers the gate's openings,
  // so frames of an earlier opening still on their way can be told apart.
  struct GateMessage {
    bool transmitting = false;
    uint32_t run = 0;
  };
  // Processor to UI thread: one frame.
  struct Frame {
    std::vector<int16_t> samples;
    uint32_t run = 0;
  };

  // Room for `capacityFrames` frames on their way to the UI thread (32: 640 ms).
  // `onFramePosted` runs on the audio thread after each frame is posted, to wake the UI
  // thread; it must not lock, allocate or wait.
  explicit PcmCaptureProcessor(size_t capacityFrames = 32,
                               std::function<void()> onFramePosted = nullptr);
  PcmCaptureProcessor(const PcmCaptureProcessor&) = delete;
  PcmCaptureProcessor& operator=(const PcmCaptureProcessor&) = delete;

  // ---- UI thread ----
  // False when the message ring is full (the audio thread has stopped taking them).
  bool postMessage(GateMessage message);
  // The next frame posted, its storage handed over. False when there is none.
  bool takeFrame(Frame& frame);
  // Frames lost since the last call because the UI thread fell behind.
  uint64_t takeDroppedFrames() { return dropped_.exchange(0); }

  // ---- audio thread ----
  // One render quantum: the first channel of the first input, empty while the graph is
  // still connecting. Returns true: the processor stays alive until disconnected.
  bool process(std::span<const float> input);

  // A sample in -1..1 (clamped first; not a number gives 0) as a signed 16-bit sample.
  static int16_t toInt16(float sample);

 private:
  static constexpr size_t kMessages = 16;

  struct Slot {
    std::array<int16_t, kFrameSamples> samples;
    uint32_t run;
  };

  void handleMessages();
  void postFrame();

  // The frame being filled, and the processor's copy of the gate.
  std::array<float, kFrameSamples> buffer_{};
  size_t filled_ = 0;
  bool transmitting_ = false;
  uint32_t run_ = 0;

  // UI -> audio: gate messages.
  std::array<GateMessage, kMessages + 1> messages_{};
  alignas(64) std::atomic<size_t> messageHead_{0};  // audio thread
  alignas(64) std::atomic<size_t> messageTail_{0};  // UI thread

  // Audio -> UI: frames.
  std::function<void()> onFramePosted_;
  const size_t slotCount_;
  std::unique_ptr<Slot[]> slots_;
  alignas(64) std::atomic<size_t> frameHead_{0};  // UI thread
  alignas(64) std::atomic<size_t> frameTail_{0};  // audio thread
  std::atomic<uint64_t> dropped_{0};
};

}  // namespace kestrel::panel
