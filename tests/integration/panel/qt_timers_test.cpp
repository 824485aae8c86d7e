// The panel's timers on the real Qt event loop.
#include "panel/platform/qt/qt_timers.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/program/qt_wait.h"

namespace kestrel::panel {
namespace {

using kestrel::testing::waitFor;

TEST(QtTimers, TimeoutsFireOnceLaterIntervalsRepeatAndClearedOnesNever) {
  kestrel::testing::qtApp();
  QtTimers timers;
  int once = 0, repeated = 0, cleared = 0;
  timers.setTimeout(0, [&] { ++once; });
  EXPECT_EQ(once, 0) << "never inside the call that set it";
  const TimerId every = timers.setInterval(5, [&] { ++repeated; });
  timers.clear(timers.setTimeout(1, [&] { ++cleared; }));
  ASSERT_TRUE(waitFor([&] { return repeated >= 3; }));
  timers.clear(every);
  timers.clear(every);  // twice is harmless
  const int stopped = repeated;
  waitFor([] { return false; }, 60);  // a few more intervals pass; nothing may fire
  EXPECT_EQ(once, 1);
  EXPECT_EQ(cleared, 0);
  EXPECT_EQ(repeated, stopped);
}

// What a pending callback owns may clear its own timer while the timers are destroyed, as a
// retired pairing session does when the radio goes down.
TEST(QtTimers, AnOwnedObjectMayClearTimersWhileTheTimersGo) {
  kestrel::testing::qtApp();
  auto timers = std::make_unique<QtTimers>();
  struct ClearsOnDestruction {
    QtTimers* timers;
    TimerId id;
    ~ClearsOnDestruction() { timers->clear(id); }
  };
  const TimerId own = timers->setTimeout(60'000, [] {});
  auto owned = std::make_shared<ClearsOnDestruction>(ClearsOnDestruction{timers.get(), own});
  timers->setTimeout(60'000, [owned] {});
  owned.reset();
  timers.reset();  // must not touch the forgotten timers' bookkeeping
  SUCCEED();
}

}  // namespace
}  // namespace kestrel::panel
