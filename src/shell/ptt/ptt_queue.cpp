#include "shell/ptt/ptt_queue.h"

#include <thread>

namespace kestrel::shell {

PttQueue::PttQueue() {
  for (size_t i = 0; i < kCapacity; ++i) slots_[i].seq.store(i, std::memory_order_relaxed);
}

bool PttQueue::trySend(const PttMessage& message) {
  if (closed_.load(std::memory_order_acquire)) return false;
  uint64_t position = tail_.load(std::memory_order_relaxed);
  Slot* slot = nullptr;
  for (;;) {
    slot = &slots_[position % kCapacity];
    const uint64_t seq = slot->seq.load(std::memory_order_acquire);
    const auto lag = static_cast<int64_t>(seq - position);
    if (lag == 0) {
      if (tail_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) break;
    } else if (lag < 0) {
      return false;  // the slot still holds the message of the previous lap: full
    } else {
      position = tail_.load(std::memory_order_relaxed);  // another sender took it
    }
  }
  slot->message = message;
  slot->seq.store(position + 1, std::memory_order_release);
  ready_.release();
  return true;
}

std::optional<PttMessage> PttQueue::takeHead() {
  Slot& slot = slots_[head_ % kCapacity];
  while (slot.seq.load(std::memory_order_acquire) != head_ + 1) {
    // Nothing claimed at all: the count came from close().
    if (tail_.load(std::memory_order_acquire) == head_) return std::nullopt;
    std::this_thread::yield();  // a sender is between claiming the slot and publishing it
  }
  PttMessage message = slot.message;
  slot.seq.store(head_ + kCapacity, std::memory_order_release);
  ++head_;
  return message;
}

std::optional<PttMessage> PttQueue::receive() {
  for (;;) {
    ready_.acquire();
    if (auto message = takeHead()) return message;
    if (closed_.load(std::memory_order_acquire)) return std::nullopt;
  }
}

std::optional<PttMessage> PttQueue::tryReceive() {
  if (!ready_.try_acquire()) return std::nullopt;
  if (auto message = takeHead()) return message;
  ready_.release();  // the close marker: leave it for receive()
  return std::nullopt;
}

void PttQueue::close() {
  closed_.store(true, std::memory_order_release);
  ready_.release();
}

}  // namespace kestrel::shell
