// The stack guard's allowance: twenty restacks a second, the next one deferred to the
// second's end rather than dropped, and a fight reported once while it lasts.
#include "shell/platform/restack_budget.h"

#include <gtest/gtest.h>

namespace kestrel::shell {
namespace {

TEST(RestackBudget, PastTwentyInASecondTheNextRestackWaitsForTheSecondsEnd) {
  RestackBudget budget;
  for (int i = 0; i < 20; ++i) EXPECT_EQ(budget.ask(5000 + i).waitMs, 0) << i;
  const auto refused = budget.ask(5400);
  EXPECT_EQ(refused.waitMs, 600);
  EXPECT_TRUE(refused.fightBegins);
  EXPECT_EQ(budget.ask(5999).waitMs, 1) << "still the same second";
  EXPECT_EQ(budget.ask(6000).waitMs, 0) << "the deferred restack runs when it ends";
}

TEST(RestackBudget, AFightIsReportedOncePerEpisode) {
  RestackBudget budget;
  int reports = 0;
  auto fightFor = [&](int64_t from, int seconds) {
    for (int s = 0; s < seconds; ++s) {
      for (int i = 0; i < 30; ++i) reports += budget.ask(from + s * 1000 + i).fightBegins;
    }
  };
  fightFor(0, 3);
  EXPECT_EQ(reports, 1) << "three seconds of one fight";
  // A second with a few restacks and no refusal ends it; the next fight is news again.
  for (int i = 0; i < 5; ++i) budget.ask(3000 + i);
  fightFor(4000, 2);
  EXPECT_EQ(reports, 2);
  // So does a quiet spell with nothing asked at all.
  fightFor(10000, 1);
  EXPECT_EQ(reports, 3);
}

}  // namespace
}  // namespace kestrel::shell
