/*
 * Pins how time moved by hand behaves: the clock stops at each due time, callbacks run in due
 * order, and the advance ends at the full time asked for.
 */
#include "support/fakes/manual_time.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kestrel::panel::testing {
namespace {

using ::testing::ElementsAre;

TEST(ManualTime, FiresTimersInDueOrderWithTheClockAtTheirDueTime) {
  ManualTime time;
  std::vector<std::pair<std::string, double>> fired;
  time.setTimeout(30, [&] { fired.emplace_back("b", time.nowMs()); });
  time.setTimeout(10, [&] { fired.emplace_back("a", time.nowMs()); });
  TimerId every = time.setInterval(20, [&] { fired.emplace_back("tick", time.nowMs()); });
  time.advance(45);
  time.clear(every);
  time.advance(100);
  EXPECT_THAT(fired, ElementsAre(std::pair<std::string, double>{"a", 10},
                                 std::pair<std::string, double>{"tick", 20},
                                 std::pair<std::string, double>{"b", 30},
                                 std::pair<std::string, double>{"tick", 40}));
  // Nothing fired after the clear, yet the clock moved on by the whole 45 + 100 ms.
  EXPECT_EQ(time.nowMs(), 145);
}

TEST(ManualTime, TimersSetFromACallbackFireWithinTheSameAdvanceWhenDue) {
  ManualTime time;
  std::vector<double> fired;
  // The inner timer is due at 5 + 0 ms, still within this advance.
  time.setTimeout(5, [&] { time.setTimeout(0, [&] { fired.push_back(time.nowMs()); }); });
  time.advance(5);
  EXPECT_THAT(fired, ElementsAre(5));
}

}  // namespace
}  // namespace kestrel::panel::testing
