#include "panel/engine/capture/input_path.h"

#include <algorithm>
#include <cmath>

namespace kestrel::panel::engine {

namespace {
constexpr size_t kAttachCapacity = 16;
// Blocks of silence that wash what voice processing still holds (its delay and what it rings
// on) out of it before it is used again, so nothing heard before reaches the next listener.
constexpr int kFlushBlocks = 6;
// Voice processing adapts to the room and the voice (noise floor, gain) over its first
// seconds; it rests only once it has, so that the first transmission starts adapted too.
constexpr uint64_t kWarmUpBlocks = 200;
// After this long with nothing from the speaker (and so no echo of it left to hear) the echo
// canceller rests, and wakes with the next sound the output plays, before its echo arrives.
// A radio's speaker is silent while its own unit talks, but for the cue as the floor is granted.
constexpr uint64_t kEchoRestBlocks = 100;
// Quieter than this (-120 dBFS) the output plays nothing: the mix gives exact zeros then.
constexpr float kSilence = 1e-6f;

bool silent(const float* block, size_t n) {
  float peak = 0;
  for (size_t i = 0; i < n; ++i) peak = std::max(peak, std::abs(block[i]));
  return peak < kSilence;
}
}  // namespace

InputPath::InputPath(std::unique_ptr<VoiceProcessing> processing, SpscRing<float>* reverse)
    : processing_(std::move(processing)),
      reverse_(reverse),
      attachments_(kAttachCapacity),
      released_(kAttachCapacity * 2) {}

InputPath::~InputPath() = default;

bool InputPath::echoCancellationActive() const {
  return processing_ && processing_->echoCancellationActive();
}

Result<void> InputPath::attach(std::shared_ptr<CaptureProcessor> processor) {
  collect();
  if (!processor) return fail("no processor");
  if (!attachments_.push(processor.get())) return fail("capture command queue is full");
  held_.push_back(std::move(processor));
  return {};
}

void InputPath::detach() {
  collect();
  attachments_.push(nullptr);
}

void InputPath::collect() {
  CaptureProcessor* gone = nullptr;
  while (released_.pop(gone)) {
    auto it = std::find_if(held_.begin(), held_.end(),
                           [gone](const auto& held) { return held.get() == gone; });
    if (it != held_.end()) held_.erase(it);
  }
}

void InputPath::releaseAll() {
  CaptureProcessor* ignored = nullptr;
  while (attachments_.pop(ignored)) {
  }
  while (released_.pop(ignored)) {
  }
  processor_ = nullptr;
  held_.clear();
}

void InputPath::capture(const float* in, size_t frames) {
  CaptureProcessor* next = nullptr;
  while (attachments_.pop(next)) {
    if (processor_) released_.push(processor_);
    processor_ = next;
  }
  captured_.fetch_add(frames, std::memory_order_relaxed);
  if (restart_.exchange(false, std::memory_order_acq_rel)) {
    blockFill_ = 0;
    reverseSynced_ = false;
    // What voice processing still holds (the speech before the pause) is washed out before
    // its next block, as after a rest.
    resting_ = processing_ != nullptr;
  }
  while (frames > 0) {
    const size_t n = std::min(frames, kBlock - blockFill_);
    std::copy_n(in, n, block_.begin() + static_cast<std::ptrdiff_t>(blockFill_));
    blockFill_ += n;
    in += n;
    frames -= n;
    if (blockFill_ == kBlock) {
      processBlock();
      blockFill_ = 0;
    }
  }
}

void InputPath::processBlock() {
  const bool wanted = wanted_.load(std::memory_order_acquire) || warmBlocks_ < kWarmUpBlocks;
  if (processing_ && !wanted) {
    // Nobody listens: the processor discards these quanta anyway. What the output played
    // meanwhile is no reference for what will be heard once somebody listens again.
    if (reverse_) reverse_->skip(reverse_->available());
    resting_ = true;
  } else if (processing_) {
    if (resting_) {
      resting_ = false;
      for (int i = 0; i < kFlushBlocks; ++i) {
        flush_.fill(0.0f);
        if (reverse_ && processing_->echoCancelling()) {
          (void)processing_->analyzeReverse(flush_.data());
        }
        (void)processing_->process(flush_.data(), delayMs_.load(std::memory_order_relaxed));
      }
    }
    if (reverse_) {
      // What the output rendered before this stream began is no echo of anything it hears.
      if (!reverseSynced_) {
        reverse_->skip(reverse_->available());
        reverseSynced_ = true;
      }
      while (reverse_->available() >= kBlock) {
        reverse_->read(reverseBlock_.data(), kBlock);
        if (!silent(reverseBlock_.data(), kBlock)) {
          quietFarBlocks_ = 0;
          processing_->setEchoCancelling(true);
        } else if (quietFarBlocks_ < kEchoRestBlocks) {
          ++quietFarBlocks_;
        }
        if (!processing_->echoCancelling()) continue;
        if (!processing_->analyzeReverse(reverseBlock_.data())) ++errors_;
      }
      if (quietFarBlocks_ >= kEchoRestBlocks) processing_->setEchoCancelling(false);
    }
    if (!processing_->process(block_.data(), delayMs_.load(std::memory_order_relaxed))) ++errors_;
    if (++warmBlocks_ == kWarmUpBlocks) warm_.store(true, std::memory_order_release);
  }
  if (processor_) processor_->process(std::span<const float>(block_.data(), kBlock));
}

}  // namespace kestrel::panel::engine
