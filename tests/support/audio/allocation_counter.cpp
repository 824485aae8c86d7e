/*
 * Replaces the global allocation operators so that allocations on any thread are tallied while the
 * flag is up. CountAllocations zeroes the tally before raising the flag and lowers it when
 * destroyed. Both are global, so only one instance should live at a time.
 */
#include "support/audio/allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> counting{false};
std::atomic<size_t> allocations{0};
}  // namespace

void* operator new(size_t size) {
  if (counting) ++allocations;
  // malloc(0) may return null, so asking for one byte keeps null meaning failure.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  return operator new(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
  std::free(p);
}

namespace kestrel::testing {

CountAllocations::CountAllocations() {
  allocations = 0;
  counting = true;
}
CountAllocations::~CountAllocations() {
  counting = false;
}
size_t CountAllocations::count() const {
  return allocations;
}

}  // namespace kestrel::testing
