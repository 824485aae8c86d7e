// The output side of the engine on a hand-stepped virtual device.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>
#include <thread>

#include "panel/engine/audio_engine.h"
#include "panel/engine/backends/virtual_backend.h"
#include "support/audio/allocation_counter.h"

namespace kestrel::panel::engine {
namespace {

using ::testing::HasSubstr;

// Runs from 1/n to 1 and is never zero, so each frame of a buffer differs from silence and from
// its neighbours.
std::vector<float> ramp(size_t n) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = float(i + 1) / float(n);
  return v;
}

// With only a backend given, time moves just when a test steps the device. The device is declared
// first because the engine points to it.
struct Rig {
  VirtualBackend device;
  AudioEngine audio{{.backend = &device}};
  std::unique_ptr<OutputGraph> graph = audio.createOutputGraph().value();
};

TEST(OutputEngine, ABufferStartsExactlyAtItsFrameOnTheClock) {
  Rig rig;
  auto gain = rig.graph->createGain().value();
  const auto samples = ramp(300);
  // 1000 / 48000 s and 2500.4 / 48000 s: the second rounds to frame 2500.
  ASSERT_TRUE(rig.graph->startBuffer(*gain, samples, 1000.0 / 48000));
  ASSERT_TRUE(rig.graph->startBuffer(*gain, samples, 2500.4 / 48000));
  for (int i = 0; i < 40; ++i) rig.device.step(100);  // blocks that split both buffers
  auto out = rig.device.takeRecording();
  ASSERT_EQ(out.size(), 4000u);
  // Exact equality holds because a new gain stage passes samples unchanged. A start one frame
  // early or late would fail at the buffer's first frames.
  for (size_t i = 0; i < out.size(); ++i) {
    float expected = 0;
    if (i >= 1000 && i < 1300) expected = samples[i - 1000];
    if (i >= 2500 && i < 2800) expected = samples[i - 2500];
    ASSERT_EQ(out[i], expected) << "frame " << i;
  }
}

TEST(OutputEngine, TheClockAdvancesByWhatWasRendered) {
  Rig rig;
  EXPECT_EQ(rig.graph->currentTime(), 0);
  rig.device.step(480);
  rig.device.step(133);
  // 480 + 133 = 613 frames. The odd block size shows that the clock counts frames and not blocks,
  // and the graph and the engine share it.
  EXPECT_DOUBLE_EQ(rig.graph->currentTime(), 613.0 / 48000);
  EXPECT_DOUBLE_EQ(rig.audio.currentTime(), 613.0 / 48000);
}

TEST(OutputEngine, AGainChangeReachesAudioAlreadyQueued) {
  Rig rig;
  auto voice = rig.graph->createGain().value();
  auto cue = rig.graph->createGain().value();
  cue->gain().setValue(0.25f);
  ASSERT_TRUE(rig.graph->startBuffer(*voice, std::vector<float>(4800, 1.0f), 0.01));
  ASSERT_TRUE(rig.graph->startBuffer(*cue, std::vector<float>(4800, 1.0f), 0.01));
  rig.device.step(960);
  voice->gain().setValue(0.5f);  // both buffers are queued and half played
  rig.device.step(4800);
  auto out = rig.device.takeRecording();
  // Both buffers start at 0.01 s, frame 480, and end at frame 5280. They add up to 1.0 + 0.25 =
  // 1.25 at first, and to 0.5 + 0.25 = 0.75 from the first frame rendered after the change.
  EXPECT_EQ(out[479], 0.0f);
  EXPECT_EQ(out[480], 1.25f);
  EXPECT_EQ(out[959], 1.25f);
  EXPECT_EQ(out[960], 0.75f) << "the voice gain changed, the cue's did not";
  EXPECT_EQ(out[5279], 0.75f);
  EXPECT_EQ(out[5280], 0.0f);
}

TEST(OutputEngine, ClosingAGraphSilencesItsQueuedAudioAndFreesTheBuffers) {
  Rig rig;
  auto other = rig.audio.createOutputGraph().value();
  auto gain = rig.graph->createGain().value();
  auto otherGain = other->createGain().value();
  for (int i = 0; i < 200; ++i) {
    // The buffers follow each other without a gap, 960 frames being 0.02 s, so closing the graph
    // meets one that is playing and 199 that wait.
    ASSERT_TRUE(rig.graph->startBuffer(*gain, std::vector<float>(960, 1.0f), 0.02 * i));
  }
  ASSERT_TRUE(other->startBuffer(*otherGain, std::vector<float>(960, 0.5f), 0));
  rig.device.step(480);
  rig.graph->close();
  EXPECT_FALSE(rig.graph->startBuffer(*gain, {1.0f}, 0));
  rig.device.step(960);
  auto out = rig.device.takeRecording();
  // 1.0 from the graph about to close plus 0.5 from the other. From frame 480, the first after the
  // close, only 0.5 is left, and that buffer ends at frame 960.
  EXPECT_EQ(out[0], 1.5f);
  EXPECT_EQ(out[480], 0.5f) << "the other graph plays on";
  EXPECT_EQ(out[1000], 0.0f);
  // Every buffer came back to the UI side to be freed, and the slots can be used again.
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(other->startBuffer(*otherGain, std::vector<float>(10, 0.5f), 1.0)) << i;
    // Stepping a second after each hundred lets those buffers finish before the next hundred is
    // queued. The first step goes from frame 1440 to 49440 and so passes their start at frame
    // 48000.
    if (i % 100 == 99) rig.device.step(48000);
  }
}

TEST(OutputEngine, AnOscillatorFollowsItsFrequencyAndGainAutomation) {
  Rig rig;
  // Makes t0 differ from zero, so automation times must be read on the graph's clock and not from
  // the oscillator's start. These 1000 frames are cut off again below.
  rig.device.step(1000);
  const double t0 = rig.graph->currentTime();
  auto gain = rig.graph->createGain().value();
  auto osc = rig.graph->createOscillator(*gain, Waveform::Square).value();
  osc->frequency().setValueAtTime(220, t0);
  osc->frequency().setValueAtTime(165, t0 + 0.07);
  gain->gain().setValueAtTime(0, t0);
  gain->gain().linearRampToValueAtTime(0.09f, t0 + 0.008);
  // Holds the level until 120 ms, so that the fade starts here and not at the end of the attack.
  // Half way, at 135 ms, the gain is then 0.045.
  gain->gain().setValueAtTime(0.09f, t0 + 0.12);
  gain->gain().linearRampToValueAtTime(0, t0 + 0.15);
  ASSERT_TRUE(osc->start(t0));
  ASSERT_TRUE(osc->stop(t0 + 0.16));
  osc.reset();  // dropping the handle does not cut the sound
  // 12,800 frames are about 267 ms, enough for the last window checked, which ends at 250 ms.
  for (int i = 0; i < 100; ++i) rig.device.step(128);
  auto all = rig.device.takeRecording();
  std::vector<float> out(all.begin() + 1000, all.end());

  auto peak = [&](double from, double to) {
    float m = 0;
    for (size_t i = size_t(from * 48000); i < size_t(to * 48000); ++i) {
      m = std::max(m, std::abs(out[i]));
    }
    return m;
  };
  // Counts sign changes, with zero taken as positive. 220 Hz over 60 ms gives about 26 of them,
  // and 26 / 0.06 / 2 is about 217. One crossing more or less moves the result by 8 to 10 Hz,
  // hence the tolerance.
  auto crossings = [&](double from, double to) {
    int n = 0;
    for (size_t i = size_t(from * 48000) + 1; i < size_t(to * 48000); ++i) {
      n += (out[i - 1] < 0) != (out[i] < 0);
    }
    return n / (to - from) / 2;  // two crossings per period
  };
  EXPECT_NEAR(peak(0.0035, 0.0045), 0.09 * 0.5, 0.01) << "half way up the 8 ms attack";
  EXPECT_NEAR(peak(0.01, 0.12), 0.09, 0.01);
  EXPECT_NEAR(peak(0.134, 0.136), 0.09 * 0.5, 0.01) << "half way down the fade";
  // The gain has reached zero here while the oscillator still runs, so a tiny remainder is
  // allowed. After the stop at 160 ms the output must be exactly zero.
  EXPECT_LT(peak(0.15, 0.16), 0.001);
  EXPECT_EQ(peak(0.16, 0.25), 0.0f) << "stopped";
  EXPECT_NEAR(crossings(0.01, 0.07), 220, 10);
  EXPECT_NEAR(crossings(0.07, 0.12), 165, 10);
}

TEST(OutputEngine, RenderingAllocatesNothing) {
  Rig rig;
  auto gain = rig.graph->createGain().value();
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(rig.graph->startBuffer(*gain, std::vector<float>(960, 0.1f), 0.02 * i));
  }
  gain->gain().setValueAtTime(0.5f, 0.3);
  gain->gain().linearRampToValueAtTime(1.0f, 0.6);
  auto beep = rig.graph->createOscillator(*gain, Waveform::Square).value();
  ASSERT_TRUE(beep->start(0.1));
  ASSERT_TRUE(beep->stop(0.5));
  beep.reset();
  rig.graph.reset();  // closing: buffers come back through the notice ring
  // Allocated before the counter exists, so that only the rendering is counted.
  std::vector<float> block(256);
  kestrel::testing::CountAllocations allocations;
  // renderInto() fills the caller's block, where step() would also add to the device's recording.
  // 400 blocks of 256 frames are about 2.1 s, past the end of the last buffer at 2 s.
  for (int i = 0; i < 400; ++i) rig.device.renderInto(block);
  EXPECT_EQ(allocations.count(), 0u);
}

TEST(OutputEngine, ARealTimeDevicePlaysOnItsOwnThread) {
  VirtualBackend device({.realtime = true, .blockFrames = 480});
  AudioEngine audio({.backend = &device});
  auto graph = audio.createOutputGraph().value();
  auto gain = graph->createGain().value();
  // Starts 50 ms ahead so that the buffer is queued before the device's thread reaches its first
  // frame.
  const double at = graph->currentTime() + 0.05;
  ASSERT_TRUE(graph->startBuffer(*gain, std::vector<float>(480, 0.5f), at));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The deadline turns a device that never advances into a failed assertion below instead of a
  // test that hangs.
  while (audio.currentTime() < at + 0.05 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GE(audio.currentTime(), at + 0.05);
  auto out = device.takeRecording();
  // All 480 frames must be there, none lost and none played twice. Their position is not checked,
  // as it depends on the thread's timing.
  EXPECT_EQ(std::count(out.begin(), out.end(), 0.5f), 480);
}

TEST(OutputEngine, WithoutAnOutputDeviceGraphsAreRefused) {
  VirtualBackend none({.outputs = {}});
  AudioEngine audio({.backend = &none});
  EXPECT_FALSE(audio.hasOutput());
  EXPECT_EQ(audio.createOutputGraph().error(), "no audio output");

  // An engine with no backend at all must give the same errors as one whose backend lists no
  // devices.
  AudioEngine bare;
  EXPECT_FALSE(bare.hasOutput());
  EXPECT_EQ(bare.createOutputGraph().error(), "no audio output");
  EXPECT_FALSE(bare.hasInput());
  EXPECT_EQ(bare.openMicrophone({}).error(), "no audio input");
}

}  // namespace
}  // namespace kestrel::panel::engine
