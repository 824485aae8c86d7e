/*
 * Checks the ring's counts and order on one thread, at the wrap and when full, then its order
 * alone between a pushing and a popping thread.
 */
#include "panel/engine/spsc_ring.h"

#include <gtest/gtest.h>

#include <thread>

namespace kestrel::panel::engine {
namespace {

TEST(SpscRing, KeepsOrderAcrossTheWrapAndRefusesWhenFull) {
  SpscRing<int> ring(5);
  int data[] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(ring.write(data, 6), 5u);
  EXPECT_FALSE(ring.push(7));
  int out[4];
  EXPECT_EQ(ring.read(out, 3), 3u);
  EXPECT_EQ(out[2], 3);
  EXPECT_EQ(ring.write(data, 3), 3u);  // wraps
  EXPECT_EQ(ring.available(), 5u);
  // The ring holds 4, 5, 1, 2, 3; skipping drops the 4.
  EXPECT_EQ(ring.skip(1), 1u);
  int got[4];
  EXPECT_EQ(ring.read(got, 4), 4u);
  EXPECT_EQ(got[0], 5);
  EXPECT_EQ(got[1], 1);
  EXPECT_EQ(got[3], 3);
  EXPECT_FALSE(ring.pop(got[0]));
}

TEST(SpscRing, CarriesEveryItemInOrderBetweenTwoThreads) {
  SpscRing<uint32_t> ring(64);
  constexpr uint32_t kCount = 50000;
  std::thread producer([&] {
    // The counter moves only after a successful push, so a full ring delays an item but loses
    // none.
    for (uint32_t i = 0; i < kCount;) {
      if (ring.push(i)) {
        ++i;
      } else {
        std::this_thread::yield();
      }
    }
  });
  uint32_t expected = 0;
  while (expected < kCount) {
    uint32_t v;
    if (!ring.pop(v)) {
      std::this_thread::yield();
      continue;
    }
    ASSERT_EQ(v, expected);
    ++expected;
  }
  producer.join();
}

}  // namespace
}  // namespace kestrel::panel::engine
