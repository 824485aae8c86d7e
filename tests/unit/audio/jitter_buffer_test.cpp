/*
 * Checks how JitterBuffer orders, delays and counts audio frames, with the time of each push and
 * pop passed in as a number, so no real clock is involved. A table of short scripts is played by
 * runScript, each against a fresh buffer, and JitterScript then compares the counters the buffer
 * ends with. The plain tests after the table cover what needs many calls or direct access: the
 * bounds of the target, its shrinking, the frame limit, discarded frames and the end of the number
 * range. Unless it is drained, a run starts once the target has passed since its first frame.
 */
#include "panel/audio/jitter_buffer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace kestrel::panel {
namespace {

// A script is a list of steps separated by ';':
//   "push 5 @10"          push frame 5 at t = 10 ms (its payload is the byte 5)
//   "pop @60 = frame 3"   pop at t = 60 and expect frame 3 ("= loss 1", "= empty")
//   "reset", "drain"
std::string describe(const PopResult& r) {
  // An empty result is described without a number, while a loss or a frame must also match the
  // expected sequence number.
  switch (r.kind) {
    case PopResult::Kind::Empty:
      return "empty";
    case PopResult::Kind::Loss:
      return "loss " + std::to_string(r.seq);
    case PopResult::Kind::Frame:
      return "frame " + std::to_string(r.seq);
  }
  return "?";
}

// A string of spaces alone comes out empty: the first search finds nothing, so the whole string is
// erased, and the second gives npos, which plus one is 0.
std::string trim(std::string s) {
  s.erase(0, s.find_first_not_of(' '));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// A failed ASSERT leaves this function but not the test that called it, so the counter checks
// still run and may report failures that merely follow from the failed step.
void runScript(JitterBuffer& jb, const std::string& script) {
  std::stringstream steps(script);
  std::string step;
  // The last step needs no ';', but where a script is split over several string literals the seam
  // between two steps does, because the literals are joined into one string.
  while (std::getline(steps, step, ';')) {
    step = trim(step);
    std::istringstream in(step);
    std::string op;
    in >> op;
    if (op == "push") {
      uint32_t seq;
      char at;
      double t;
      in >> seq >> at >> t;
      // The cast keeps the low byte, so frame 300 would carry 44; the check after a pop casts the
      // same way.
      jb.push(seq, {static_cast<uint8_t>(seq)}, t);
    } else if (op == "pop") {
      char at, eq;
      double t;
      in >> at >> t >> eq;
      std::string expected;
      // For "pop @60 = frame 3" the reads above use up '@', 60 and '=', which leaves " frame 3"
      // with its leading space for trim.
      std::getline(in, expected);
      PopResult r = jb.pop(t);
      ASSERT_EQ(describe(r), trim(expected)) << "at step '" << step << "'";
      if (r.kind == PopResult::Kind::Frame) {
        // Catches a buffer that reports the right number but hands out another frame's bytes.
        ASSERT_EQ(r.payload, std::vector<uint8_t>{static_cast<uint8_t>(r.seq)});
      }
    } else if (op == "reset") {
      jb.reset();
    } else if (op == "drain") {
      jb.drain();
    } else {
      FAIL() << "bad step " << step;
    }
  }
}

// The rows below fill this by position, so the order of the fields matters: {80, 0, 2, 1, 0, 0, 0}
// means target 80, nothing held, two played and one concealed. Discarded frames have their own
// test.
struct Expected {
  double targetMs;
  size_t buffered;
  uint64_t played, concealed, late, dropped, underruns;
};

struct ScriptCase {
  // Becomes part of the test's name, so it must be unique in the table and made of letters, digits
  // and underscores.
  const char* name;
  JitterOptions options;
  const char* script;
  Expected expected;
};

class JitterScript : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(JitterScript, GivesOutAndCountsAsScripted) {
  const ScriptCase& c = GetParam();
  JitterBuffer jb(c.options);
  runScript(jb, c.script);
  JitterStats s = jb.stats();
  EXPECT_EQ(s.targetMs, c.expected.targetMs);
  EXPECT_EQ(s.buffered, c.expected.buffered);
  EXPECT_EQ(s.played, c.expected.played);
  EXPECT_EQ(s.concealed, c.expected.concealed);
  EXPECT_EQ(s.late, c.expected.late);
  EXPECT_EQ(s.dropped, c.expected.dropped);
  EXPECT_EQ(s.underruns, c.expected.underruns);
  EXPECT_EQ(jb.targetMs(), s.targetMs);
}

// A loss, a late frame or a dry pop less than 200 ms after the last arrival raises the target by
// 20 ms. In the last row two losses take it from 60 to 80 and then to the maximum of 90 instead of
// 100, and frame 9 is still held. A new run waits for the raised target: after the reset, frame 7
// arrives at 1000 and plays at 1080.
const ScriptCase kScripts[] = {
    {"FreshBufferWaitsForTheTargetAfterTheFirstFrame",
     {},
     "pop @0 = empty; pop @500 = empty; push 0 @500; pop @559.9 = empty; pop @560 = frame 0",
     {60, 0, 1, 0, 0, 0, 0}},
    {"FramesPushedOutOfOrderBeforeTheStartPlayInOrder",
     {},
     "push 5 @0; push 3 @1; push 4 @2; pop @60 = frame 3; pop @80 = frame 4; pop @100 = frame 5",
     {60, 0, 3, 0, 0, 0, 0}},
    {"PlayoutStartsAtTheLowestHeldNumber",
     {},
     "push 7 @0; push 8 @20; push 9 @40; pop @60 = frame 7; pop @80 = frame 8",
     {60, 1, 2, 0, 0, 0, 0}},
    {"LateFrameIsCountedGrowsTheTargetAndNeverPlays",
     {},
     "push 0 @0; push 1 @20; pop @60 = frame 0; pop @80 = frame 1; push 0 @85; push 2 @90;"
     "pop @100 = frame 2",
     {80, 0, 3, 0, 1, 0, 0}},
    {"DuplicateOfAHeldFrameChangesNothing",
     {},
     // Had the duplicate at 190 refreshed the last arrival, the dry pop at 250 would grow.
     "push 0 @0; push 1 @0; push 1 @190; pop @190 = frame 0; pop @210 = frame 1;"
     "pop @250 = empty",
     {60, 0, 2, 0, 0, 0, 1}},
    {"MissingFrameWithALaterOneHeldIsALoss",
     {},
     "push 0 @0; push 2 @20; pop @60 = frame 0; pop @80 = loss 1; pop @100 = frame 2",
     {80, 0, 2, 1, 0, 0, 0}},
    {"DryBufferWaitsForTheAwaitedFrame",
     {},
     "push 0 @0; pop @60 = frame 0; pop @80 = empty; push 1 @90; pop @100 = frame 1",
     {80, 0, 2, 0, 0, 0, 1}},
    {"DryPopOneMillisecondInsideTheStallWindowGrows",
     {},
     "push 0 @0; pop @60 = frame 0; pop @199 = empty",
     {80, 0, 1, 0, 0, 0, 1}},
    {"DryPopAtTheStallWindowDoesNotGrow",
     {},
     "push 0 @0; pop @60 = frame 0; pop @200 = empty",
     {60, 0, 1, 0, 0, 0, 1}},
    {"OverflowDropsTheLowestHeldFrames",
     {.maxFrames = 3},
     "push 0 @0; push 1 @0; push 2 @0; push 3 @0; push 4 @0; pop @60 = frame 2;"
     "pop @80 = frame 3; pop @100 = frame 4",
     {60, 0, 3, 0, 0, 2, 0}},
    {"ResetKeepsTargetAndCountersAndStartsANewRun",
     {},
     "push 0 @0; push 2 @0; pop @60 = frame 0; pop @80 = loss 1; reset; pop @1000 = empty;"
     "push 7 @1000; pop @1079 = empty; pop @1080 = frame 7",
     {80, 0, 2, 1, 0, 0, 0}},
    {"AfterResetANewRunsLowNumbersAreNotLate",
     {},
     "push 40 @0; pop @60 = frame 40; reset; push 0 @100; pop @160 = frame 0",
     {60, 0, 2, 0, 0, 0, 0}},
    // The transmission's end: what is held plays out without waiting for the target, a gap
    // before a later frame is still concealed, and nothing is concealed after the last frame.
    {"DrainPlaysOutWhatIsHeldAtOnceThenEndsTheRun",
     {},
     "push 0 @0; push 1 @1; push 3 @2; drain; pop @5 = frame 0; pop @25 = frame 1;"
     "pop @45 = loss 2; pop @65 = frame 3; pop @85 = empty; pop @105 = empty;"
     "push 0 @200; pop @279 = empty; pop @280 = frame 0",
     {80, 0, 4, 1, 0, 0, 0}},
    // Without the drain, the dry pop at 100 (last arrival 80 ms before) would count an
    // underrun and grow the target for the next transmission.
    {"DrainOfAStartedRunEndsWithoutAnUnderrunOrGrowth",
     {},
     "push 0 @0; push 1 @20; pop @60 = frame 0; drain; pop @80 = frame 1; pop @100 = empty;"
     "push 0 @300; pop @360 = frame 0",
     {60, 0, 3, 0, 0, 0, 0}},
    {"DrainOfAnEmptyBufferEndsTheRunAtOnce",
     {},
     "push 0 @0; pop @60 = frame 0; drain; push 0 @70; pop @129 = empty; pop @130 = frame 0",
     {60, 0, 2, 0, 0, 0, 0}},
    {"ResetWhileDrainingDropsTheRest",
     {},
     "push 0 @0; push 1 @0; push 2 @0; drain; pop @5 = frame 0; reset; pop @25 = empty;"
     "push 0 @30; pop @89 = empty; pop @90 = frame 0",
     {60, 0, 2, 0, 0, 0, 0}},
    {"TargetStopsAtTheMaximum",
     {.initialTargetMs = 60, .maxTargetMs = 90},
     "push 0 @0; push 9 @0; pop @60 = frame 0; pop @61 = loss 1; pop @62 = loss 2;"
     "pop @63 = loss 3",
     {90, 1, 1, 3, 0, 0, 0}},
};

INSTANTIATE_TEST_SUITE_P(Scripts, JitterScript, ::testing::ValuesIn(kScripts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JitterBuffer, DefaultsBoundTheTargetBetween40And400) {
  JitterBuffer jb;
  // Twenty losses in a row would take 60 to 460 without the bound.
  jb.push(0, {0}, 0);
  jb.push(30, {30}, 0);
  // The first pop gives frame 0 and the other 24 are losses, as frame 30 is never reached.
  // Seventeen losses take 60 to 400; the rest press against the bound.
  for (int i = 0; i < 25; ++i) jb.pop(60 + i);
  EXPECT_EQ(jb.targetMs(), 400);

  JitterBuffer clean;
  double t = 0;
  uint32_t seq = 0;
  // 100 clean frames per shrink step: 2000 take any target to the floor.
  for (int i = 0; i < 2000; ++i, t += 20) {
    clean.push(seq++, {1}, t);
    // Each frame is popped 60 ms after its own push, so none is missing or late. At 10 ms per 100
    // clean frames the target falls from 60 to 40, and the remaining frames show that it stays
    // there.
    clean.pop(t + 60);
  }
  EXPECT_EQ(clean.targetMs(), 40);
}

TEST(JitterBuffer, ShrinksByOneStepAfterExactly100CleanFramesSinceTheLastGrowth) {
  JitterBuffer jb;
  jb.push(0, {0}, 0);
  jb.push(2, {2}, 0);
  jb.pop(60);  // frame 0: one clean frame, then the loss restarts the count
  jb.pop(60);  // loss 1 -> 80
  ASSERT_EQ(jb.targetMs(), 80);
  // These 99 frames join frame 2, which is still held, and just fit the default limit of 100. One
  // more would drop the lowest and turn the clean run into something else.
  for (uint32_t seq = 3; seq < 102; ++seq) jb.push(seq, {1}, 60);  // 100 held
  jb.pop(61);                                                      // frame 2
  // Frame 2 was the first clean frame after the loss, so these 98 make 99, one short of a shrink
  // step.
  for (int i = 0; i < 98; ++i) jb.pop(62);
  EXPECT_EQ(jb.targetMs(), 80) << "99 clean frames";
  jb.pop(63);
  EXPECT_EQ(jb.targetMs(), 70) << "100 clean frames";
}

TEST(JitterBuffer, HoldsAtMost100FramesByDefault) {
  JitterBuffer jb;
  // Frame 100 is the one too many, and frame 0 makes room for it. Playout then starts at 1, with
  // no loss reported for the dropped frame.
  for (uint32_t seq = 0; seq < 101; ++seq) jb.push(seq, {1}, 0);
  EXPECT_EQ(jb.stats().buffered, 100u);
  EXPECT_EQ(jb.stats().dropped, 1u);
  EXPECT_EQ(jb.pop(60).seq, 1u);
}

TEST(JitterBuffer, CountsTheFramesAResetThrowsAwayButNotThoseADrainPlays) {
  JitterBuffer jb;
  for (uint32_t seq = 0; seq < 3; ++seq) jb.push(seq, {1}, 0);
  jb.reset();
  EXPECT_EQ(jb.stats().discarded, 3u);
  // The reset ended the earlier run, so the same numbers are accepted again and not counted as
  // late.
  for (uint32_t seq = 0; seq < 3; ++seq) jb.push(seq, {1}, 100);
  // Without the drain, pops at 100 would find the new run still waiting for its target and the
  // loop's frames would not come out.
  jb.drain();
  while (jb.draining()) jb.pop(100);
  EXPECT_EQ(jb.stats().discarded, 3u);
  EXPECT_EQ(jb.stats().played, 3u);
}

TEST(JitterBuffer, TheLastSequenceNumberDoesNotWrapToZero) {
  JitterBuffer jb;
  jb.push(UINT32_MAX, {1}, 0);
  EXPECT_EQ(jb.pop(60).kind, PopResult::Kind::Frame);
  // A next number kept in 32 bits would have wrapped to 0 here and accepted this frame as the
  // awaited one.
  jb.push(0, {0}, 70);  // below the next number: late, not frame 0 of the run
  EXPECT_EQ(jb.stats().late, 1u);
  EXPECT_EQ(jb.pop(80).kind, PopResult::Kind::Empty);
}

}  // namespace
}  // namespace kestrel::panel
