// The "ptt-tap" loop over a scripted platform tap and a hand-driven pause: permission,
// failed creation, the OS disabling the tap, and stop requests, with the log lines each
// one leaves.
#include "shell/ptt/tap_loop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <thread>

#include "ptt_support.h"
#include "shell/ptt/ptt_service.h"

namespace kestrel::shell {
namespace {

using namespace testing;  // NOLINT: the helpers of ptt_support.h
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char* kInstalled = "[ptt] event tap installed; global push-to-talk is live\n";
constexpr const char* kCouldNotCreate = "[ptt] could not create the event tap; will retry\n";

// Answers from queues (the last answer repeats); each installed tap runs the next script
// of events, then waits for its stop like a real tap unless the sink asked for a new one.
struct ScriptedTap : TapSource {
  bool permitted(bool prompt) override {
    (prompt ? promptedChecks : silentChecks)++;
    return next(permissions);
  }
  std::string permissionMissingMessage() const override { return "grant input access"; }
  bool create() override {
    ++creations;
    bool created = next(creationResults);
    if (created) inner.create();
    return created;
  }
  void run(const TapEventSink& sink) override {
    std::vector<TapEvent> script;
    if (!scripts.empty()) {
      script = scripts.front();
      scripts.pop_front();
    }
    for (const TapEvent& event : script) {
      if (sink(event) == TapVerdict::Reinstall) return;
    }
    if (onRun) onRun();
    inner.run(sink);
  }
  void stop() override { inner.stop(); }
  void tearDown() override { ++teardowns; }

  static bool next(std::deque<bool>& answers) {
    bool answer = answers.front();
    if (answers.size() > 1) answers.pop_front();
    return answer;
  }

  std::deque<bool> permissions{true};
  std::deque<bool> creationResults{true};
  std::deque<std::vector<TapEvent>> scripts;
  std::function<void()> onRun;  // runs inside the installed tap, before it waits
  int promptedChecks = 0, silentChecks = 0, creations = 0, teardowns = 0;
  NeverReportingTap inner;
};

// Records each pause and runs the test's action for it instead of waiting.
struct ManualWait : TapRetryWait {
  void sleepFor(std::chrono::milliseconds delay) override {
    sleeps.push_back(delay.count());
    if (onSleep) onSleep(sleeps.size());
  }
  void wake() override { ++wakes; }
  std::vector<int64_t> sleeps;
  std::function<void(size_t)> onSleep;
  int wakes = 0;
};

struct TapLoop : ::testing::Test {
  // Runs the loop on this thread; the scripts end it with a stop request.
  std::string run() {
    started.state.tap_wait = &wait;
    ::testing::internal::CaptureStderr();
    run_tap_loop(started.state, tap, wait);
    return ::testing::internal::GetCapturedStderr();
  }
  void stopOnceInstalled() {
    tap.onRun = [this] { stop_event_tap(started.state); };
  }

  StartedState started;
  ScriptedTap tap;
  ManualWait wait;
};

TEST_F(TapLoop, AMissingPermissionIsNamedOnceAndAskedForAgainEveryFiveSeconds) {
  tap.permissions = {false, false, false, true};
  stopOnceInstalled();
  EXPECT_EQ(run(), std::string("[ptt] grant input access\n") + kInstalled);
  EXPECT_EQ(tap.promptedChecks, 1);
  EXPECT_EQ(tap.silentChecks, 3);
  EXPECT_THAT(wait.sleeps, ElementsAre(5000, 5000));
  EXPECT_EQ(tap.teardowns, 1);
}

TEST_F(TapLoop, AFailedCreationIsLoggedOnEveryAttempt) {
  tap.creationResults = {false, false, true};
  stopOnceInstalled();
  EXPECT_EQ(run(), std::string(kCouldNotCreate) + kCouldNotCreate + kInstalled);
  EXPECT_THAT(wait.sleeps, ElementsAre(5000, 5000));
  EXPECT_EQ(tap.teardowns, 1);  // only a created tap is torn down
}

TEST_F(TapLoop, ATapTheOsSwitchedOffReleasesTheHeldKeyAndIsRebuiltFiveSecondsLater) {
  tap.scripts = {{keyDown(17), {.type = TapEventType::ConnectionLost}, keyDown(0)}};
  stopOnceInstalled();
  EXPECT_EQ(run(), std::string(kInstalled) +
                       "[ptt] event tap was disabled (the display connection was lost); "
                       "reinstalling\n" +
                       kInstalled);
  EXPECT_THAT(wait.sleeps, ElementsAre(5000));
  EXPECT_EQ(tap.creations, 2);
  EXPECT_EQ(tap.teardowns, 2);
  // The event after the notice belongs to a tap that is gone: it is not handed over.
  EXPECT_THAT(drain(started.state), ElementsAre(kPressT, kReleaseT));
}

TEST_F(TapLoop, AStopWhileWaitingEndsTheLoopWithoutANewTap) {
  tap.permissions = {false};
  wait.onSleep = [this](size_t count) {
    if (count == 2) stop_event_tap(started.state);
  };
  EXPECT_EQ(run(), "[ptt] grant input access\n");
  EXPECT_EQ(wait.wakes, 1);
  EXPECT_EQ(tap.creations, 0);

  // Also when permission is there but creation keeps failing.
  StartedState again;
  ScriptedTap failing;
  failing.creationResults = {false};
  ManualWait pause;
  again.state.tap_wait = &pause;
  pause.onSleep = [&](size_t) { stop_event_tap(again.state); };
  ::testing::internal::CaptureStderr();
  run_tap_loop(again.state, failing, pause);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(failing.creations, 1);
}

TEST_F(TapLoop, AStopBeforeTheFirstTapRunsNothing) {
  stop_event_tap(started.state);
  EXPECT_EQ(run(), "");
  EXPECT_EQ(tap.creations, 0);
}

TEST(TapLoopThread, AStopFromAnotherThreadEndsTheInstalledTapAndTheThread) {
  StartedState started;
  ScriptedTap tap;
  tap.scripts = {{keyDown(17)}};
  SteadyRetryWait wait;
  started.state.tap_wait = &wait;
  ::testing::internal::CaptureStderr();
  std::atomic<bool> listening{false};
  tap.onRun = [&] { listening = true; };
  std::thread loop([&] { run_tap_loop(started.state, tap, wait); });
  while (!listening) std::this_thread::yield();
  stop_event_tap(started.state);
  loop.join();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), kInstalled);
  EXPECT_EQ(started.state.tap_run_loop.load(), nullptr);
  EXPECT_EQ(tap.teardowns, 1);
  EXPECT_THAT(drain(started.state), ElementsAre(kPressT));
}

}  // namespace
}  // namespace kestrel::shell
