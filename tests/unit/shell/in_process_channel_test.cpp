// The in-process channel: completions and events always arrive later on the UI loop,
// events in the order they were emitted, from whatever thread.
#include "shell/core/in_process_channel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <thread>

#include "support/fakes/manual_loop.h"

namespace kestrel::shell {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Work the channel posts waits in `loop` until a test calls runPending(), so a check made before
// that call shows that nothing ran inside invoke() or emitEvent() itself.
struct ChannelTest : ::testing::Test {
  // Subscribes and returns the Unlisten once it has arrived.
  Unlisten listen(const std::string& event, std::vector<std::string>& into) {
    Unlisten unlisten;
    // The handler keeps a reference to `into`, so the caller's vector has to outlive the
    // listening. It copies `event`, which lets several events share one vector and still be told
    // apart.
    channel->listen(
        event,
        [&into, event](const Json& payload) { into.push_back(event + " " + payload.dump()); },
        [&](Result<Unlisten> arrived) { unlisten = arrived.value(); });
    // The completion writes to the local `unlisten`, so it has to run before this method returns;
    // otherwise the caller would get an empty Unlisten and the queued callback a dangling
    // reference.
    loop.runPending();
    return unlisten;
  }

  // Declared before the channel because the channel's initialiser takes its poster from it.
  kestrel::testing::ManualLoop loop;
  std::shared_ptr<InProcessChannel> channel = std::make_shared<InProcessChannel>(loop.poster());
};

TEST_F(ChannelTest, CommandsCompleteLaterOnTheLoop) {
  channel->commands().add("echo", [](const CommandArgs&) -> Result<Json> { return Json(42); });
  std::vector<std::string> outcomes;
  auto record = [&](Result<Json> r) { outcomes.push_back(r ? r.value().dump() : r.error()); };
  channel->invoke("echo", Json::object(), record);
  channel->invoke("nope", Json::object(), record);
  // The unknown command must wait as well: its error is not handed over inside invoke().
  EXPECT_THAT(outcomes, IsEmpty());
  loop.runPending();
  EXPECT_THAT(outcomes, ElementsAre("42", "Command nope not found"));
}

TEST_F(ChannelTest, ListenersGetTheirEventsInEmissionOrderUntilTheyUnlisten) {
  std::vector<std::string> seen;
  Unlisten endPress = listen("ptt://press", seen);
  Unlisten endToggle = listen("overlay://toggle", seen);

  ASSERT_TRUE(channel->emitEvent("ptt://press", Json{{"kind", "key"}, {"code", 17}}));
  ASSERT_TRUE(channel->emitEvent("ptt://capture", Json(nullptr)));  // nobody listens
  ASSERT_TRUE(channel->emitEvent("overlay://toggle", Json(nullptr)));
  EXPECT_THAT(seen, IsEmpty());
  loop.runPending();
  // The payload keeps its members in the order they were written, kind before code, not sorted by
  // name.
  EXPECT_THAT(seen,
              ElementsAre("ptt://press {\"kind\":\"key\",\"code\":17}", "overlay://toggle null"));

  endPress();
  endPress();  // a second call does nothing
  ASSERT_TRUE(channel->emitEvent("ptt://press", Json(nullptr)));
  ASSERT_TRUE(channel->emitEvent("overlay://toggle", Json(nullptr)));
  loop.runPending();
  EXPECT_EQ(seen.back(), "overlay://toggle null");
  // The last entry already read the same after the first round, so the count is what proves the
  // toggle came again and the press did not: 2 + 1 = 3.
  EXPECT_EQ(seen.size(), 3u);
  endToggle();
}

TEST_F(ChannelTest, AListenerEndedByAnEarlierHandlerOfTheSameEventIsNotCalled) {
  std::vector<std::string> seen;
  Unlisten victim;
  channel->listen(
      "overlay://toggle", [&](const Json&) { victim(); }, [](Result<Unlisten>) {});
  loop.runPending();
  // Registered second, so the first handler runs before it and calls `victim` while the event is
  // still being delivered. A delivery that called a list of handlers fixed beforehand would still
  // reach this one.
  victim = listen("overlay://toggle", seen);
  ASSERT_TRUE(channel->emitEvent("overlay://toggle", Json(nullptr)));
  loop.runPending();
  EXPECT_THAT(seen, IsEmpty());
}

TEST_F(ChannelTest, EmittingFailsOnceTheLoopHasGoneAndUnlistenOutlivesTheChannel) {
  std::vector<std::string> seen;
  Unlisten unlisten = listen("ptt://press", seen);
  loop.close();
  Result<void> emitted = channel->emitEvent("ptt://press", Json(nullptr));
  ASSERT_FALSE(emitted);
  EXPECT_EQ(emitted.error(), "event loop unavailable");
  // Drops the fixture's own reference, so the Unlisten below cannot count on a live channel.
  channel.reset();
  unlisten();  // harmless after the channel has gone
}

// Also run under ThreadSanitizer (scripts/test).
TEST_F(ChannelTest, EventsFromSeveralThreadsKeepEachThreadsOrder) {
  constexpr int kThreads = 4;
  constexpr int kEach = 500;
  // Needs no lock: the handler runs in the loop, which this test's thread drives, while the
  // emitting threads touch only the channel.
  std::map<int, std::vector<int>> received;
  int total = 0;
  Unlisten unlisten;
  channel->listen(
      "ptt://press",
      [&](const Json& payload) {
        received[payload["thread"].get<int>()].push_back(payload["seq"].get<int>());
        ++total;
      },
      [&](Result<Unlisten> u) { unlisten = u.value(); });
  loop.runPending();

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      for (int seq = 0; seq < kEach; ++seq) {
        ASSERT_TRUE(channel->emitEvent("ptt://press", Json{{"thread", t}, {"seq", seq}}));
      }
    });
  }
  // Runs the loop while the threads are still emitting, until 4 * 500 = 2000 events are in. It is
  // an EXPECT because leaving the test here would destroy joinable threads, which terminates the
  // process.
  EXPECT_TRUE(loop.runUntil([&] { return total == kThreads * kEach; }));
  for (auto& thread : threads) thread.join();

  // How the threads interleave is left open; each one's own numbers must read 0 to 499 without a
  // gap or a repeat.
  std::vector<int> expected(kEach);
  for (int i = 0; i < kEach; ++i) expected[i] = i;
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(received[t], expected) << "thread " << t;
}

// At the end of the process "ptt-emit" may be emitting while the application object goes:
// once close() returns, nothing is posted any more, not even by an emit already under way.
TEST_F(ChannelTest, AfterCloseNoThreadPostsToTheLoop) {
  std::atomic<int> posts{0};
  std::atomic<bool> closed{false};
  std::atomic<int> postsAfterClose{0};
  // Hides the fixture's channel. This poster counts the work and drops it, so no loop is involved
  // and a post can come from the emitter's thread at any moment.
  auto channel = std::make_shared<InProcessChannel>([&](std::function<void()>) {
    ++posts;
    if (closed.load()) ++postsAfterClose;
    return true;
  });
  std::atomic<bool> stop{false};
  std::atomic<int> attempts{0};
  std::thread emitter([&] {
    while (!stop.load()) {
      (void)channel->emitEvent("ptt://press", Json::object());
      ++attempts;
    }
  });
  while (posts.load() < 100) std::this_thread::yield();
  // By now 100 posts have gone through, so close() meets an emitter in full swing. `closed` is set
  // only after it returns, since a post made while close() is still running is allowed.
  channel->close();
  closed.store(true);
  const int atClose = attempts.load();
  while (attempts.load() < atClose + 1000) std::this_thread::yield();  // it keeps trying
  stop.store(true);
  emitter.join();
  EXPECT_EQ(postsAfterClose.load(), 0);
  EXPECT_FALSE(channel->emitEvent("ptt://press", Json::object()));
  bool completed = false;
  // The completion must not be run on the spot as a substitute for posting it.
  channel->invoke("anything", Json::object(), [&](Result<Json>) { completed = true; });
  EXPECT_FALSE(completed);
}

}  // namespace
}  // namespace kestrel::shell
