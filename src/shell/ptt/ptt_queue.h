// The bounded queue between the PTT producers (the tap callback, command handlers) and
// the one "ptt-emit" consumer. Sending never blocks, never allocates and never takes a
// lock: a full queue drops the message.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <semaphore>

#include "shell/ptt/ptt_message.h"

namespace kestrel::shell {

class PttQueue {
 public:
  static constexpr size_t kCapacity = 64;

  PttQueue();
  PttQueue(const PttQueue&) = delete;
  PttQueue& operator=(const PttQueue&) = delete;

  // Any thread. False when the queue is full or closed; the message is then lost.
  bool trySend(const PttMessage& message);

  // The consumer only. Waits for the next message in the order the sends claimed their
  // slots; std::nullopt once the queue is closed and nothing is left.
  std::optional<PttMessage> receive();
  // The consumer only. The next message if one is waiting.
  std::optional<PttMessage> tryReceive();

  // Ends the consumer's wait and refuses further sends.
  void close();

 private:
  struct Slot {
    // Slot i is free for the send at position p when seq == p, and holds the message of
    // position p when seq == p + 1 (the bounded queue with per-slot sequence numbers).
    std::atomic<uint64_t> seq{0};
    PttMessage message;
  };

  // The message at the head. Called only after a count was taken from `ready_`, so a
  // message is published or about to be: its sender claimed the slot and is writing it.
  std::optional<PttMessage> takeHead();

  std::array<Slot, kCapacity> slots_;
  std::atomic<uint64_t> tail_{0};  // next position to claim, shared by the senders
  uint64_t head_ = 0;              // next position to read, the consumer's own
  std::counting_semaphore<> ready_{0};
  std::atomic<bool> closed_{false};
};

}  // namespace kestrel::shell
