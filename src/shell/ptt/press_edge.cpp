/*
 * Merges the downs and ups of several sources into one press and one release, using two atomic
 * words and no lock: the sources now holding, and the end of the last press released through up().
 * A hold that starts as an echo is tracked like a real one, but marked so that its end stays
 * silent too.
 */
#include "shell/ptt/press_edge.h"

namespace kestrel::shell {
namespace {

constexpr uint32_t bit(PressSource source) {
  return 1u << static_cast<uint32_t>(source);
}

constexpr uint64_t packEnd(PressSource source, int64_t nowMs) {
  // Adding 1 keeps the word nonzero even at time 0, since zero means no end yet. Portal ending at
  // 1000 ms packs to 256003.
  return (static_cast<uint64_t>(nowMs) << 8) | (static_cast<uint64_t>(source) + 1);
}

bool isEcho(uint64_t lastEnd, PressSource source, int64_t nowMs) {
  if (lastEnd == 0) return false;
  const auto endedBy = static_cast<uint32_t>(lastEnd & 0xff) - 1;
  const auto endedAt = static_cast<int64_t>(lastEnd >> 8);
  // The same path pressing again quickly is the user pressing again.
  if (endedBy == static_cast<uint32_t>(source)) return false;
  // After an end at 1000, another source is an echo at 1249 and a new press at 1250.
  return nowMs - endedAt < kEchoWindowMs;
}

}  // namespace

bool PressEdge::down(PressSource source, int64_t nowMs) {
  const bool echo = isEcho(lastEnd_.load(), source, nowMs);
  uint32_t old = holders_.load();
  uint32_t next = 0;
  do {
    if (old & bit(source)) return false;
    next = old | bit(source);
    if (old == 0 && echo) next |= kEcho;
  } while (!holders_.compare_exchange_weak(old, next));
  return old == 0 && !echo;
}

bool PressEdge::up(PressSource source, int64_t nowMs) {
  uint32_t old = holders_.load();
  uint32_t next = 0;
  do {
    if ((old & bit(source)) == 0) return false;
    next = old & ~bit(source);
    // Once the last echo source lets go only the mark is left; it must go too, or the next down
    // would not find the edge idle.
    if (next == kEcho) next = 0;
  } while (!holders_.compare_exchange_weak(old, next));
  if (next != 0 || (old & kEcho) != 0) return false;
  lastEnd_.store(packEnd(source, nowMs));
  return true;
}

bool PressEdge::clear() {
  const uint32_t old = holders_.exchange(0);
  return old != 0 && (old & kEcho) == 0;
}

void PressEdge::reset() {
  holders_.store(0);
}

bool PressEdge::held() const {
  const uint32_t holders = holders_.load();
  return holders != 0 && (holders & kEcho) == 0;
}

}  // namespace kestrel::shell
