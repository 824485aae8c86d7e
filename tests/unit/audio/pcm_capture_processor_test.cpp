/*
 * Checks how captured float samples of varying block length are cut into int16 frames of 960
 * samples. A posted message opens or closes the gate and sets the run number stamped on frames;
 * process() then converts and collects samples, and completed frames wait in a ring until
 * takeFrame() removes them. Most tests feed numbered samples, so a frame's content shows which
 * part of the stream it holds.
 */
#include "panel/audio/pcm_capture_processor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/audio/allocation_counter.h"

namespace kestrel::panel {
namespace {

using Processor = PcmCaptureProcessor;

// Samples that say where they came from: sample n is n / 100000 (exact after conversion
// for n below 100000, since the conversion truncates toward zero).
std::vector<float> counting(size_t from, size_t count) {
  std::vector<float> v(count);
  for (size_t i = 0; i < count; ++i) v[i] = float(from + i) / 100000.0f;
  return v;
}
// Goes through the processor's own conversion, so the framing tests do not depend on its rounding,
// which has a test of its own.
int16_t expectedFor(size_t n) {
  return Processor::toInt16(float(n) / 100000.0f);
}

// Takes frames until the ring is empty, so a later call returns only what was completed since.
std::vector<Processor::Frame> drain(Processor& p) {
  std::vector<Processor::Frame> frames;
  Processor::Frame f;
  while (p.takeFrame(f)) frames.push_back(f);
  return frames;
}

void feed(Processor& p, size_t from, size_t count, size_t quantum = 128) {
  const auto samples = counting(from, count);
  // The last block is shorter when the count is no multiple of the quantum: 960 samples go in as
  // seven blocks of 128 and one of 64.
  for (size_t pos = 0; pos < count; pos += quantum) {
    p.process(std::span(samples).subspan(pos, std::min(quantum, count - pos)));
  }
}

TEST(PcmCaptureProcessor, AQuantumAt896CompletesTheFrameAndStartsTheNext) {
  Processor p;
  p.postMessage({true, 1});
  // 896 is seven quanta and 64 short of a frame. The eighth supplies those 64 and leaves 64 over
  // for the next frame.
  feed(p, 0, 896);
  EXPECT_TRUE(drain(p).empty());
  feed(p, 896, 128);
  auto frames = drain(p);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].samples.size(), 960u);
  EXPECT_EQ(frames[0].samples.front(), expectedFor(0));
  EXPECT_EQ(frames[0].samples.back(), expectedFor(959));
  EXPECT_EQ(frames[0].run, 1u);
  feed(p, 1024, 896);  // 64 carried + 896 = the next frame
  frames = drain(p);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].samples.front(), expectedFor(960));
  EXPECT_EQ(frames[0].samples.back(), expectedFor(1919));
}

TEST(PcmCaptureProcessor, QuantaOfAnyLengthFrameTheSameStream) {
  Processor p;
  p.postMessage({true, 1});
  const auto samples = counting(0, 6000);
  size_t pos = 0;
  // The lengths add up to 6000, which is six frames and 240 samples left over. The block of 2000
  // runs from sample 1301 to 3301 and so completes two frames, at 1920 and 2880, in one call.
  for (size_t len : {1u, 7u, 333u, 960u, 2000u, 1u, 959u, 1739u}) {
    p.process(std::span(samples).subspan(pos, len));
    pos += len;
  }
  auto frames = drain(p);
  ASSERT_EQ(frames.size(), 6u);
  for (size_t f = 0; f < frames.size(); ++f) {
    for (size_t i = 0; i < 960; ++i) {
      ASSERT_EQ(frames[f].samples[i], expectedFor(f * 960 + i)) << f << " " << i;
    }
  }
}

TEST(PcmCaptureProcessor, ReopeningTheGateDropsThePartialFrameOfTheLastOpening) {
  Processor p;
  p.postMessage({true, 1});
  feed(p, 0, 500, 100);
  p.postMessage({false, 1});
  feed(p, 500, 1000);  // closed: discarded
  p.postMessage({true, 2});
  // Exactly one frame's worth is fed, numbered from 10000. Had the 500 old samples survived, the
  // frame would start at sample 0 instead.
  feed(p, 10000, 960);
  auto frames = drain(p);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].run, 2u);
  EXPECT_EQ(frames[0].samples.front(), expectedFor(10000));
  EXPECT_EQ(frames[0].samples.back(), expectedFor(10959));
}

TEST(PcmCaptureProcessor, ASecondOpenMessageAlsoDropsThePartialFrame) {
  Processor p;
  p.postMessage({true, 1});
  feed(p, 0, 300);
  // Same run number and no close in between: the open message itself drops the 300 samples, not a
  // change of run.
  p.postMessage({true, 1});
  feed(p, 5000, 960);
  auto frames = drain(p);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].samples.front(), expectedFor(5000));
}

TEST(PcmCaptureProcessor, PostsNothingWhileClosedOrWithoutInput) {
  Processor p;
  // No message has been posted yet, so this also shows that the gate starts closed.
  feed(p, 0, 5000);
  p.postMessage({true, 1});
  for (int i = 0; i < 20; ++i) p.process({});
  EXPECT_TRUE(drain(p).empty());
}

TEST(PcmCaptureProcessor, ConvertsClampedAndTruncatedTowardZero) {
  // Positive values scale by 32767 and negative ones by 32768, so both ends reach the int16
  // limits: 0.5 gives 16383.5, cut to 16383, and -0.5 gives -16384. NaN needs a defined answer
  // because casting it to an integer is undefined behaviour.
  const std::vector<std::pair<float, int16_t>> cases = {
      {1.5f, 32767},
      {-1.5f, -32768},
      {0.5f, 16383},
      {-0.5f, -16384},
      {0.0f, 0},
      {1.0f, 32767},
      {-1.0f, -32768},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {std::numeric_limits<float>::infinity(), 32767},
      {-std::numeric_limits<float>::infinity(), -32768},
      {0.99999f, 32766},
      {-0.00001f, 0}};
  for (auto [in, out] : cases) EXPECT_EQ(Processor::toInt16(in), out) << in;
}

TEST(PcmCaptureProcessor, AFullRingDropsFramesAndCountsThem) {
  Processor p(2);
  p.postMessage({true, 1});
  feed(p, 0, 960 * 5);
  // Five frames meet a ring of two, so three are dropped. Reading the count also resets it.
  EXPECT_EQ(p.takeDroppedFrames(), 3u);
  EXPECT_EQ(p.takeDroppedFrames(), 0u);
  auto frames = drain(p);
  ASSERT_EQ(frames.size(), 2u);
  // The second kept frame starts at sample 960: the oldest frames stay and the new ones are lost.
  EXPECT_EQ(frames[1].samples.front(), expectedFor(960));
}

TEST(PcmCaptureProcessor, ProcessingAllocatesNothing) {
  Processor p;
  const auto samples = counting(0, 128);
  p.postMessage({true, 1});
  // Counting starts after the processor and the input exist, so only process() and postMessage()
  // are measured. The 200 blocks complete 26 frames, with a reopening on the way.
  kestrel::testing::CountAllocations allocations;
  for (int i = 0; i < 200; ++i) {
    p.process(samples);
    if (i == 100) p.postMessage({true, 1});
  }
  EXPECT_EQ(allocations.count(), 0u);
}

}  // namespace
}  // namespace kestrel::panel
