// The PTT threads: the bounded queue under several senders, "ptt-emit" delivering to the
// panel's listeners through the real channel, and the tap thread's start and stop.
// The threaded cases also run under ThreadSanitizer (scripts/test).
#include "shell/ptt/ptt_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "ptt_support.h"
#include "shell/core/in_process_channel.h"
#include "support/fakes/manual_loop.h"

namespace kestrel::shell {
namespace {

using namespace testing;  // NOLINT: the helpers of ptt_support.h
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Exercises the path from a posted message to a listener: senders put messages in a bounded queue,
// "ptt-emit" takes them out and emits them on the channel, and the test's manual loop delivers
// them. The queue is first tested alone for overflow, closing and order, then the service runs on
// real threads, and finally the emitter runs on the test's own thread with an emitter that
// refuses. The threads end only when told to, so the tap must be stopped and the queue closed
// before anything joins them.
PttMessage press(uint32_t code) {
  return {PttMessageType::Press, BindingKind::Key, code};
}

// Starts the service's threads as joinable ones, so the test can end and join them.
struct JoinableThreads {
  // Destroying a std::thread that is still joinable terminates the program. joinAll empties the
  // list, so this does nothing after an earlier call.
  ~JoinableThreads() { joinAll(); }
  ThreadSpawner spawner() {
    // The lambda keeps a pointer to this object, which must therefore stay in place for as long as
    // the spawner is used. Names and threads are stored in start order, so they share an index.
    return {.start = [this](const std::string& name, std::function<void()> body) -> Result<void> {
      names.push_back(name);
      threads.emplace_back(std::move(body));
      return {};
    }};
  }
  void joinAll() {
    for (auto& t : threads) t.join();
    threads.clear();
  }
  std::vector<std::string> names;
  std::vector<std::thread> threads;
};

TEST(PttQueue, AFullQueueDropsWithoutBlockingAndKeepsWhatItHas) {
  PttQueue queue;
  int accepted = 0;
  // Codes 0 to 63 fill the queue and 64 to 69 are refused, so the newest messages are lost, not
  // the oldest.
  for (uint32_t code = 0; code < 70; ++code) accepted += queue.trySend(press(code)) ? 1 : 0;
  EXPECT_EQ(accepted, 64);
  for (uint32_t code = 0; code < 64; ++code) EXPECT_EQ(queue.tryReceive(), press(code));
  EXPECT_EQ(queue.tryReceive(), std::nullopt);
  // Room again after the consumer caught up, and the slots wrap around.
  EXPECT_TRUE(queue.trySend(press(99)));
  EXPECT_EQ(queue.tryReceive(), press(99));
}

TEST(PttQueue, ClosingEndsTheWaitAfterWhatIsQueuedAndRefusesSends) {
  PttQueue queue;
  ASSERT_TRUE(queue.trySend(press(1)));
  queue.close();
  EXPECT_FALSE(queue.trySend(press(2)));
  // Closing does not discard what was accepted: message 1 still comes out, and only then does
  // receive report the end.
  EXPECT_EQ(queue.receive(), press(1));
  EXPECT_EQ(queue.receive(), std::nullopt);
}

TEST(PttQueue, SeveralSendersAgainstTheConsumerKeepEachSendersOrder) {
  PttQueue queue;
  constexpr uint32_t kSenders = 4;
  constexpr uint32_t kEach = 20000;
  std::vector<uint32_t> accepted(kSenders, 0);
  std::vector<std::thread> senders;
  for (uint32_t s = 0; s < kSenders; ++s) {
    // `s` is captured by value because the loop changes it while the threads run. Each sender
    // counts in its own element of `accepted`, so the counters need no lock.
    senders.emplace_back([&, s] {
      for (uint32_t seq = 0; seq < kEach; ++seq) {
        // The code holds both sender and sequence: 45003 is sender 2, sequence 5003. The consumer
        // splits it again by dividing by kEach.
        if (queue.trySend(press(s * kEach + seq))) ++accepted[s];
      }
    });
  }
  // Closing waits for the senders, so a refused send here means a full queue and not a closed one.
  // It needs its own thread because this one must keep receiving, and the close is what ends that
  // loop.
  std::thread closer([&] {
    for (auto& t : senders) t.join();
    queue.close();
  });
  std::vector<std::vector<uint32_t>> received(kSenders);
  while (auto message = queue.receive()) {
    received[message->code / kEach].push_back(message->code % kEach);
  }
  closer.join();
  for (uint32_t s = 0; s < kSenders; ++s) {
    // Drops are allowed under this load, so the count is compared with what was accepted. The sort
    // check permits gaps but no reordering.
    EXPECT_EQ(received[s].size(), accepted[s]) << "sender " << s;
    EXPECT_TRUE(std::is_sorted(received[s].begin(), received[s].end())) << "sender " << s;
  }
}

struct RunningService : ::testing::Test {
  void start() {
    start_ptt_service(state,
                      {.spawner = threads.spawner(), .events = channel, .tap = {}, .wait = {}});
  }
  void TearDown() override {
    // Both threads need their own signal before the join: the stop request ends "ptt-tap" and
    // closing the queue ends "ptt-emit". Joining first would wait forever. The queue pointer is
    // null if the service never started.
    stop_event_tap(state);
    if (PttQueue* queue = state.queue.load()) queue->close();
    threads.joinAll();
  }

  kestrel::testing::ManualLoop loop;
  std::shared_ptr<InProcessChannel> channel = std::make_shared<InProcessChannel>(loop.poster());
  PttState state;
  // Declared last so that it is destroyed first, while the state and channel its threads use still
  // exist.
  JoinableThreads threads;
};

TEST_F(RunningService, StartsOnceWithTheDefaultBindingAndItsTwoThreads) {
  start();
  start();
  EXPECT_THAT(threads.names, ElementsAre("ptt-emit", "ptt-tap"));
  EXPECT_EQ(unpack_binding(state.binding), kDefaultBinding);
}

TEST_F(RunningService, EventsFromSeveralThreadsReachThePanelInEachThreadsOrder) {
  std::map<std::string, std::vector<std::string>> seen;
  int total = 0;
  for (const char* event : {"ptt://press", "ptt://release", "ptt://capture", "overlay://toggle"}) {
    channel->listen(
        event,
        [&, event](const Json& payload) {
          seen[event].push_back(payload.dump());
          ++total;
        },
        [](Result<Unlisten>) {});
  }
  // Gives work that listen posted to the loop its turn before the service starts, so the listeners
  // are in place for the first message.
  loop.runPending();
  start();

  // Four producers, sixteen messages each: the whole burst fits in the queue, so none is
  // dropped whatever the emitter's pace.
  constexpr uint32_t kEach = 16;
  const PttMessageType types[] = {PttMessageType::Press, PttMessageType::Release,
                                  PttMessageType::Capture, PttMessageType::Toggle};
  std::vector<std::thread> producers;
  for (PttMessageType type : types) {
    producers.emplace_back([this, type] {
      for (uint32_t seq = 0; seq < kEach; ++seq) {
        post_message(state, {type, BindingKind::Mouse, seq});
      }
    });
  }
  // The listeners run inside this loop on the test's thread, so `seen` and `total` need no lock.
  // The target is 4 * 16 = 64, exactly what the queue holds.
  EXPECT_TRUE(loop.runUntil([&] { return total == 4 * kEach; }));
  for (auto& p : producers) p.join();

  std::vector<std::string> inOrder;
  for (uint32_t seq = 0; seq < kEach; ++seq) {
    inOrder.push_back(R"({"kind":"mouse","code":)" + std::to_string(seq) + "}");
  }
  EXPECT_EQ(seen["ptt://press"], inOrder);
  EXPECT_EQ(seen["ptt://release"], inOrder);
  EXPECT_EQ(seen["ptt://capture"], inOrder);
  // A toggle carries no payload, so its sequence is lost and only the number of deliveries can be
  // checked.
  EXPECT_EQ(seen["overlay://toggle"], std::vector<std::string>(kEach, "null"));
}

TEST_F(RunningService, TheTapThreadRunsUntilTheStopRequest) {
  start();
  // Wait for "ptt-tap" to be inside its source, then stop it and see the thread end.
  while (state.tap_run_loop.load() == nullptr) std::this_thread::yield();
  stop_event_tap(state);
  // Index 1 is "ptt-tap", the second thread started.
  threads.threads[1].join();
  // A joined thread cannot be joined again, so it has to leave the list before TearDown joins the
  // rest.
  threads.threads.erase(threads.threads.begin() + 1);
  EXPECT_EQ(state.tap_run_loop.load(), nullptr);
}

TEST(PttEmitter, AFailedEmitIsLoggedAndTheNextMessageGoesOn) {
  struct RefusingEmitter : EventEmitter {
    Result<void> emitEvent(const std::string& event, const Json&) override {
      names.push_back(event);
      return fail("event loop unavailable");
    }
    std::vector<std::string> names;
  } events;
  PttQueue queue;
  ASSERT_TRUE(queue.trySend(press(17)));
  ASSERT_TRUE(queue.trySend({PttMessageType::Toggle}));
  // Closing beforehand lets the emitter run on this thread: it handles the two queued messages,
  // then sees the end and returns.
  queue.close();
  ::testing::internal::CaptureStderr();
  run_ptt_emitter(queue, &events);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[ptt] emit ptt://press failed: event loop unavailable\n"
            "[ptt] emit overlay://toggle failed: event loop unavailable\n");
  EXPECT_THAT(events.names, ElementsAre("ptt://press", "overlay://toggle"));
}

}  // namespace
}  // namespace kestrel::shell
