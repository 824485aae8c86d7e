// The desktop's request to end (SIGTERM, SIGINT, SIGHUP) reaches the main loop as a call, once
// per signal, and the handlers there before come back when the watch ends.
#include "shell/platform/termination_signals.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include "support/program/qt_wait.h"

namespace kestrel::shell {
namespace {

using kestrel::testing::waitFor;

TEST(TerminationSignals, EachSignalBecomesOneCallOnTheLoop) {
  kestrel::testing::qtApp();
  ASSERT_NE(std::signal(SIGTERM, SIG_IGN), SIG_ERR);
  int requests = 0;
  {
    auto watch = watch_termination_signals([&] { ++requests; });
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ASSERT_EQ(::kill(::getpid(), signal), 0);
    EXPECT_EQ(requests, 0);  // not inside the handler: on the loop, later
    ASSERT_TRUE(waitFor([&] { return requests == 3; }));
  }
  // Ignored again, as before the watch: the process lives on.
  ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
  kestrel::testing::runLoopFor(50);
  EXPECT_EQ(requests, 3);
}

}  // namespace
}  // namespace kestrel::shell
