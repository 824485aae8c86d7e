/*
 * Carries gate messages to the audio thread and finished frames back through two rings, each with
 * one writing and one reading thread. A writer fills its cell before it publishes the tail with
 * release order, and the reader acquires the tail before it looks at the cell. On each quantum the
 * waiting messages are applied first, then samples are gathered into frames. When the frame ring
 * is full the new frame is dropped and counted, so the audio thread does not wait.
 */
#include "panel/audio/pcm_capture_processor.h"

#include <algorithm>
#include <cmath>

namespace kestrel::panel {

PcmCaptureProcessor::PcmCaptureProcessor(size_t capacityFrames, std::function<void()> onFramePosted)
    : onFramePosted_(std::move(onFramePosted)),
      slotCount_(capacityFrames + 1),
      slots_(std::make_unique<Slot[]>(capacityFrames + 1)) {}

bool PcmCaptureProcessor::postMessage(GateMessage message) {
  const size_t tail = messageTail_.load(std::memory_order_relaxed);
  const size_t next = (tail + 1) % messages_.size();
  if (next == messageHead_.load(std::memory_order_acquire)) return false;
  messages_[tail] = message;
  messageTail_.store(next, std::memory_order_release);
  return true;
}

bool PcmCaptureProcessor::takeFrame(Frame& frame) {
  const size_t head = frameHead_.load(std::memory_order_relaxed);
  if (head == frameTail_.load(std::memory_order_acquire)) return false;
  const Slot& slot = slots_[head];
  // Copied before the head moves, since from then on the audio thread may refill the slot.
  frame.samples.assign(slot.samples.begin(), slot.samples.end());
  frame.run = slot.run;
  frameHead_.store((head + 1) % slotCount_, std::memory_order_release);
  return true;
}

void PcmCaptureProcessor::handleMessages() {
  size_t head = messageHead_.load(std::memory_order_relaxed);
  // Read once: a message posted during the loop waits for the next quantum.
  const size_t tail = messageTail_.load(std::memory_order_acquire);
  while (head != tail) {
    transmitting_ = messages_[head].transmitting;
    run_ = messages_[head].run;
    // A partial frame carried across a gate change would splice the tail of one
    // transmission onto the head of the next.
    filled_ = 0;
    head = (head + 1) % messages_.size();
  }
  messageHead_.store(head, std::memory_order_release);
}

bool PcmCaptureProcessor::process(std::span<const float> input) {
  // Comes before the empty-input check, so messages do not pile up while the graph is connecting.
  handleMessages();
  if (input.empty()) return true;  // still connecting: normal, not an error
  if (!transmitting_) return true;
  size_t pos = 0;
  while (pos < input.size()) {
    // With quanta of 128, seven fill 896 places; the eighth gives 64 to complete the frame, and
    // its other 64 begin the next.
    const size_t n = std::min(kFrameSamples - filled_, input.size() - pos);
    std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(pos), n,
                buffer_.begin() + static_cast<std::ptrdiff_t>(filled_));
    filled_ += n;
    pos += n;
    if (filled_ == kFrameSamples) {
      postFrame();
      filled_ = 0;
    }
  }
  return true;
}

void PcmCaptureProcessor::postFrame() {
  const size_t tail = frameTail_.load(std::memory_order_relaxed);
  const size_t next = (tail + 1) % slotCount_;
  if (next == frameHead_.load(std::memory_order_acquire)) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  Slot& slot = slots_[tail];
  for (size_t i = 0; i < kFrameSamples; ++i) slot.samples[i] = toInt16(buffer_[i]);
  slot.run = run_;
  frameTail_.store(next, std::memory_order_release);
  if (onFramePosted_) onFramePosted_();
}

int16_t PcmCaptureProcessor::toInt16(float sample) {
  // Clamping would let it through, and converting it to an integer is undefined.
  if (std::isnan(sample)) return 0;
  // Values beyond -1..1 are legal on the audio graph; unclamped they would wrap around and
  // turn a loud voice into a burst of noise.
  const float s = std::clamp(sample, -1.0f, 1.0f);
  // The two halves scale differently because 1.0 * 32768 would not fit: -1 gives -32768, 1 gives
  // 32767, and 0.5 is cut to 16383.
  return static_cast<int16_t>(s < 0 ? s * 32768.0f : s * 32767.0f);
}

}  // namespace kestrel::panel
