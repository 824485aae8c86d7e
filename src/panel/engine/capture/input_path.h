// The microphone's way to a capture processor, on the input device's audio thread: blocks of
// any size gathered into 10 ms for voice processing (with the output mix as the echo
// reference), each handed on whole as one quantum. Processors are attached and detached from
// the UI thread through rings; the audio thread hands a detached one back rather than
// dropping it, so it is always destroyed on the UI thread.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "panel/engine/audio_backend.h"
#include "panel/engine/capture/voice_processing.h"
#include "panel/engine/spsc_ring.h"

namespace kestrel::panel::engine {

class InputPath : public CaptureSink {
 public:
  // `processing` may be null (all processing off); `reverse` may be null (no echo reference).
  InputPath(std::unique_ptr<VoiceProcessing> processing, SpscRing<float>* reverse);
  ~InputPath() override;

  // ---- UI thread ----
  // The delay from output render to echo capture that the device latencies add up to.
  void setEchoDelayMs(int ms) { delayMs_.store(ms); }
  // Whether what is captured is used now (the transmit gate). While it is not, voice
  // processing rests (after a warm-up of its first seconds), keeping its state for the next
  // use, and the echo reference is skipped.
  void setWanted(bool wanted) { wanted_.store(wanted, std::memory_order_release); }
  // Whether voice processing has had its warm-up, so the device may pause while unwanted.
  bool warm() const { return !processing_ || warm_.load(std::memory_order_acquire); }
  // The device is about to deliver again after a pause: what the path holds from before it
  // (a partial block, the echo reference played meanwhile) belongs to another time and is
  // dropped, so the first sample delivered starts the next block.
  void restart() { restart_.store(true, std::memory_order_release); }
  // Frames delivered so far: the input's clock, for telling a stalled device.
  uint64_t framesCaptured() const { return captured_.load(std::memory_order_relaxed); }
  bool echoCancellationActive() const;
  Result<void> attach(std::shared_ptr<CaptureProcessor> processor);
  void detach();
  // Drops the processors the audio thread has let go of.
  void collect();
  // After the device stream has stopped: lets every processor go.
  void releaseAll();
  // Blocks that voice processing refused (it is never logged from the audio thread).
  uint64_t processingErrors() const { return errors_.load(); }

  // ---- audio thread ----
  void capture(const float* in, size_t frames) override;

 private:
  static constexpr size_t kBlock = VoiceProcessing::kBlockFrames;
  static_assert(kBlock == kQuantumFrames, "a processed block is handed on whole");

  void processBlock();

  std::unique_ptr<VoiceProcessing> processing_;
  SpscRing<float>* reverse_;
  std::atomic<int> delayMs_{0};
  std::atomic<bool> wanted_{true};
  std::atomic<uint64_t> errors_{0};
  std::atomic<bool> warm_{false};
  std::atomic<bool> restart_{false};
  std::atomic<uint64_t> captured_{0};

  SpscRing<CaptureProcessor*> attachments_;  // null = detach
  SpscRing<CaptureProcessor*> released_;

  // Audio thread only.
  CaptureProcessor* processor_ = nullptr;
  bool reverseSynced_ = false;
  bool resting_ = false;         // voice processing rests while nobody listens
  uint64_t quietFarBlocks_ = 0;  // blocks in a row the output played nothing (up to the rest)
  uint64_t warmBlocks_ = 0;
  std::array<float, kBlock> flush_{};
  std::array<float, kBlock> block_{};
  size_t blockFill_ = 0;
  std::array<float, kBlock> reverseBlock_{};

  // UI thread only: processors the audio thread may still be using.
  std::vector<std::shared_ptr<CaptureProcessor>> held_;
};

}  // namespace kestrel::panel::engine
