// Lock-free single-producer single-consumer ring: the only way data crosses between the UI
// thread and an audio thread. Storage is allocated once, at construction; push and pop
// never allocate, lock or wait.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <type_traits>

namespace kestrel::panel::engine {

template <class T>
class SpscRing {
  static_assert(std::is_trivially_copyable_v<T>, "ring slots are copied without constructors");

 public:
  // Holds up to `capacity` items.
  explicit SpscRing(size_t capacity)
      : capacity_(capacity), size_(capacity + 1), slots_(std::make_unique<T[]>(capacity + 1)) {}

  SpscRing(const SpscRing&) = delete;
  SpscRing& operator=(const SpscRing&) = delete;

  size_t capacity() const { return capacity_; }

  // Producer side. False when the ring is full.
  bool push(const T& item) { return write(&item, 1) == 1; }

  // Producer side: copies as many of `count` items as fit; returns how many.
  size_t write(const T* items, size_t count) {
    const size_t tail = tail_.load(std::memory_order_relaxed);
    const size_t head = head_.load(std::memory_order_acquire);
    const size_t room = capacity_ - used(head, tail);
    const size_t n = std::min(room, count);
    // At most two runs: up to the end of the storage, then from its start.
    const size_t run = std::min(n, size_ - tail);
    std::copy_n(items, run, slots_.get() + tail);
    if (n > run) std::copy_n(items + run, n - run, slots_.get());
    tail_.store((tail + n) % size_, std::memory_order_release);
    return n;
  }

  // Consumer side. False when the ring is empty.
  bool pop(T& item) { return read(&item, 1) == 1; }

  // Consumer side: moves up to `count` items out; returns how many.
  size_t read(T* items, size_t count) {
    const size_t head = head_.load(std::memory_order_relaxed);
    const size_t tail = tail_.load(std::memory_order_acquire);
    const size_t n = std::min(used(head, tail), count);
    const size_t run = std::min(n, size_ - head);
    std::copy_n(slots_.get() + head, run, items);
    if (n > run) std::copy_n(slots_.get(), n - run, items + run);
    head_.store((head + n) % size_, std::memory_order_release);
    return n;
  }

  // Consumer side: drops up to `count` items; returns how many.
  size_t skip(size_t count) {
    const size_t head = head_.load(std::memory_order_relaxed);
    const size_t tail = tail_.load(std::memory_order_acquire);
    const size_t n = std::min(used(head, tail), count);
    head_.store((head + n) % size_, std::memory_order_release);
    return n;
  }

  // Items waiting; exact for the consumer, a lower bound of the room for the producer.
  size_t available() const {
    return used(head_.load(std::memory_order_acquire), tail_.load(std::memory_order_acquire));
  }

 private:
  size_t used(size_t head, size_t tail) const { return (tail + size_ - head) % size_; }

  const size_t capacity_;
  const size_t size_;  // one slot stays empty to tell full from empty
  std::unique_ptr<T[]> slots_;
  alignas(64) std::atomic<size_t> head_{0};  // written by the consumer
  alignas(64) std::atomic<size_t> tail_{0};  // written by the producer
};

}  // namespace kestrel::panel::engine
