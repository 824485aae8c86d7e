#include "panel/audio/voice_player.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "panel/engine/audio_engine.h"
#include "panel/engine/virtual_backend.h"
#include "support/manual_time.h"
#include "support/voice_signals.h"

namespace kestrel::panel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using testing::zeroRuns;

constexpr size_t kFramesPerMs = 48;

// A player on the engine with a hand-stepped virtual output. The output clock and the UI
// clock move together, output first, one millisecond at a time, so a tick due at t ms sees
// the output clock at t ms, unless a test holds one of them back.
struct PlayerRig {
  explicit PlayerRig(engine::VirtualDeviceOptions device = {})
      : device(std::move(device)),
        player({.onError = [this](const std::string& e) { errors.push_back(e); },
                .audio = &audio,
                .codec = &codec,
                .timers = &time,
                .clock = &time}) {}

  Result<bool> start() {
    std::optional<Result<bool>> result;
    player.start([&](Result<bool> r) { result = std::move(r); });
    EXPECT_FALSE(result) << "start completes later";
    time.runDue();
    EXPECT_TRUE(result);
    return result ? *result : Result<bool>(fail("no answer"));
  }

  void run(int ms) {
    for (int i = 0; i < ms; ++i) {
      device.step(kFramesPerMs);
      time.advance(1);
    }
  }
  // The UI thread is held up while the output plays on.
  void stallUi(int ms) { device.step(size_t(ms) * kFramesPerMs); }
  // The UI thread catches up without the output moving.
  void catchUpUi(int ms) { time.advance(ms); }

  std::vector<float> output() {
    auto taken = device.takeRecording();
    out.insert(out.end(), taken.begin(), taken.end());
    return out;
  }

  testing::ManualTime time;
  engine::VirtualBackend device;
  engine::AudioEngine audio{{.backend = &device}};
  CodecLoader codec{{.timers = &time}};
  std::vector<std::string> errors;
  VoicePlayer player;
  std::vector<float> out;
};

const auto kPackets = testing::encodeFrames(testing::toneFrames(20));

TEST(VoicePlayer, FramesArrivingEvery20MsPlayBackToBack) {
  PlayerRig rig;
  ASSERT_TRUE(rig.start().value());
  rig.player.beginTransmission();
  for (uint32_t seq = 0; seq < 10; ++seq) {
    rig.player.push(seq, kPackets[seq]);
    rig.run(20);
    // Playout starts 60 ms after the first frame; each frame is scheduled 20 ms ahead of
    // the output clock at the tick that renders it, and the next one right after it.
    if (seq == 3) {
      EXPECT_DOUBLE_EQ(rig.player.playhead(), 0.08 + 2 * 0.02);  // frames 0 and 1 at 60, 80
    }
  }
  rig.run(200);
  EXPECT_DOUBLE_EQ(rig.player.playhead(), 0.08 + 10 * 0.02);
  auto out = rig.output();
  const size_t begin = 80 * kFramesPerMs, end = 280 * kFramesPerMs;
  EXPECT_THAT(zeroRuns(out, 0, begin, 1), ElementsAre(Pair(0u, begin)));
  // Past the codec's start-up delay in the first frame, the tone never stops.
  EXPECT_THAT(zeroRuns(out, begin + 480, end, 4), IsEmpty());
  EXPECT_GT(testing::rms(std::span(out).subspan(begin + 960, end - begin - 960)), 0.2);
  EXPECT_THAT(zeroRuns(out, end, out.size(), 1), ElementsAre(Pair(end, out.size() - end)));
  EXPECT_EQ(rig.player.jitterStats().played, 10u);
  EXPECT_THAT(rig.errors, IsEmpty());
}

TEST(VoicePlayer, ALateTickLeavesAGapOfItsDelayAndKeepsTheExtraLead) {
  PlayerRig rig;
  ASSERT_TRUE(rig.start().value());
  for (uint32_t seq = 0; seq < 12; ++seq) rig.player.push(seq, kPackets[seq]);
  rig.run(119);  // ticks at 60, 80, 100 schedule frames 0-2 over 80..140 ms
  rig.stallUi(5);
  rig.run(1);  // the tick due at 120 runs with the output clock at 125 ms
  rig.catchUpUi(5);
  EXPECT_DOUBLE_EQ(rig.player.playhead(), 0.145 + 0.02);
  rig.run(15);  // tick at 140, on time: the frame lies 25 ms ahead of the clock
  EXPECT_NEAR(rig.player.playhead() - rig.audio.currentTime(), 0.045, 1e-9);
  rig.run(59);  // ticks at 160 and 180; the clock is at 199 ms
  rig.stallUi(4);
  rig.run(1);  // the tick due at 200 runs 4 ms late: within the extra lead, no gap
  rig.catchUpUi(4);
  rig.run(200);

  // Frames 3-11 follow the 5 ms gap back to back, until 325 ms.
  auto out = rig.output();
  EXPECT_THAT(zeroRuns(out, 100 * kFramesPerMs, 325 * kFramesPerMs, 4),
              ElementsAre(Pair(140 * kFramesPerMs, 5 * kFramesPerMs)));
}

TEST(VoicePlayer, ALossSchedulesOneConcealedFrameInItsPlace) {
  PlayerRig rig;
  ASSERT_TRUE(rig.start().value());
  rig.player.push(0, kPackets[0]);
  rig.player.push(2, kPackets[2]);
  rig.run(200);
  EXPECT_DOUBLE_EQ(rig.player.playhead(), 0.08 + 3 * 0.02);
  auto out = rig.output();
  EXPECT_THAT(zeroRuns(out, 90 * kFramesPerMs, 140 * kFramesPerMs, 4), IsEmpty());
  EXPECT_EQ(rig.player.jitterStats().concealed, 1u);
}

TEST(VoicePlayer, NothingToPlaySchedulesNothing) {
  PlayerRig rig;
  ASSERT_TRUE(rig.start().value());
  rig.run(200);
  EXPECT_EQ(rig.player.playhead(), 0);
  auto out = rig.output();
  EXPECT_THAT(zeroRuns(out, 0, out.size(), 1), ElementsAre(Pair(0u, out.size())));
}

TEST(VoicePlayer, EndTransmissionPlaysOutTheTailThenFallsSilent) {
  PlayerRig rig;
  ASSERT_TRUE(rig.start().value());
  rig.player.beginTransmission();
  for (uint32_t seq = 0; seq < 3; ++seq) rig.player.push(seq, kPackets[seq]);
  rig.run(10);
  rig.player.endTransmission();
  rig.run(200);
  // No waiting for the target: the ticks at 20, 40 and 60 ms schedule the three frames over
  // 40-100 ms; then nothing, not even a concealed frame after the last one.
  auto out = rig.output();
  const size_t end = 100 * kFramesPerMs;
  EXPECT_GT(testing::rms(std::span(out).subspan(50 * kFramesPerMs, 50 * kFramesPerMs)), 0.2);
  EXPECT_THAT(zeroRuns(out, end, out.size(), 1), ElementsAre(Pair(end, out.size() - end)));
  const JitterStats stats = rig.player.jitterStats();
  EXPECT_EQ(stats.played, 3u);
  EXPECT_EQ(stats.concealed + stats.discarded + stats.buffered + stats.underruns, 0u);
  EXPECT_FALSE(rig.player.draining());
}

TEST(VoicePlayer, ABeginWhileATailPlaysDropsTheRestAtOnce) {
  PlayerRig rig;
  ASSERT_TRUE(rig.start().value());
  for (uint32_t seq = 0; seq < 5; ++seq) rig.player.push(seq, kPackets[seq]);
  rig.player.endTransmission();
  rig.run(20);  // the tick at 20 ms plays frame 0
  rig.player.beginTransmission();
  EXPECT_FALSE(rig.player.draining());
  EXPECT_EQ(rig.player.jitterStats().buffered, 0u);
  EXPECT_EQ(rig.player.jitterStats().discarded, 4u);
  rig.run(200);
  EXPECT_EQ(rig.player.jitterStats().played, 1u);
}

TEST(VoicePlayer, ADecodeErrorIsReportedAndLeavesAGap) {
  PlayerRig rig;
  ASSERT_TRUE(rig.start().value());
  rig.player.push(0, kPackets[0]);
  rig.player.push(1, {0x03});  // a code-3 packet without its frame count
  rig.player.push(2, kPackets[2]);
  rig.run(200);
  EXPECT_THAT(rig.errors, ElementsAre("opus_decode failed: opus error -4"));
  auto out = rig.output();
  // Frame 0 plays over 80-100 ms; frame 2, decoded at 100 ms, starts at 120 ms.
  EXPECT_THAT(zeroRuns(out, 90 * kFramesPerMs, 140 * kFramesPerMs, 4),
              ElementsAre(Pair(100 * kFramesPerMs, 20 * kFramesPerMs)));
}

TEST(VoicePlayer, VolumeIsClampedAndAppliesOnceTheGainExists) {
  std::vector<float> loud, soft;
  for (double volume : {1.0, 0.8}) {
    PlayerRig rig;
    rig.player.setVolume(volume);
    ASSERT_TRUE(rig.start().value());
    for (uint32_t seq = 0; seq < 3; ++seq) rig.player.push(seq, kPackets[seq]);
    rig.run(200);
    (volume == 1.0 ? loud : soft) = rig.output();
  }
  ASSERT_EQ(loud.size(), soft.size());
  for (size_t i = 0; i < loud.size(); ++i) ASSERT_EQ(soft[i], loud[i] * 0.8f) << i;

  PlayerRig rig;
  rig.player.setVolume(1.5);
  EXPECT_EQ(rig.player.volume(), 1);
  rig.player.setVolume(-0.2);
  EXPECT_EQ(rig.player.volume(), 0);
}

TEST(VoicePlayer, WithoutAnOutputStartAnswersFalseAndPushStillFillsTheBuffer) {
  PlayerRig rig(engine::VirtualDeviceOptions{.outputs = {}});
  EXPECT_FALSE(rig.start().value());
  rig.player.push(0, kPackets[0]);
  rig.run(100);
  EXPECT_EQ(rig.player.jitterStats().buffered, 1u);
  EXPECT_EQ(rig.time.pendingCount(), 0u) << "no tick without an output";
}

TEST(VoicePlayer, AfterStopNoTickRunsAndPushOnlyFillsTheBuffer) {
  PlayerRig rig;
  ASSERT_TRUE(rig.start().value());
  rig.player.stop();
  for (uint32_t seq = 0; seq < 3; ++seq) rig.player.push(seq, kPackets[seq]);
  rig.run(200);
  EXPECT_EQ(rig.player.jitterStats().buffered, 3u);
  EXPECT_EQ(rig.time.pendingCount(), 0u);
  auto out = rig.output();
  EXPECT_THAT(zeroRuns(out, 0, out.size(), 1), ElementsAre(Pair(0u, out.size())));
  // With no tick to play a tail, the end of a transmission drops it at once.
  rig.player.endTransmission();
  EXPECT_EQ(rig.player.jitterStats().buffered, 0u);
  EXPECT_FALSE(rig.player.draining());
}

TEST(VoicePlayer, ACodecThatFailsToLoadIsReportedAndStartAnswersFalse) {
  PlayerRig rig;
  CodecLoader broken({.timers = &rig.time, .load = []() -> Result<CodecLibrary> {
                        return fail("libopus failed to initialise");
                      }});
  std::vector<std::string> errors;
  VoicePlayer player({.onError = [&](const std::string& e) { errors.push_back(e); },
                      .audio = &rig.audio,
                      .codec = &broken,
                      .timers = &rig.time,
                      .clock = &rig.time});
  std::optional<Result<bool>> started;
  player.start([&](Result<bool> r) { started = r; });
  rig.time.runDue();
  ASSERT_TRUE(started);
  EXPECT_FALSE(started->value());
  EXPECT_THAT(errors, ElementsAre("libopus failed to initialise"));
}

int refuseDecoderInit(OpusDecoder*, opus_int32, int) {
  return -1;
}

TEST(VoicePlayer, ADecoderThatCannotBeMadeFailsEveryStartWithTheCodecsError) {
  PlayerRig rig;
  CodecLoader broken({.timers = &rig.time, .load = []() -> Result<CodecLibrary> {
                        auto lib = std::make_shared<OpusLibrary>(*linkedOpus());
                        lib->decoderInit = refuseDecoderInit;
                        return CodecLibrary(lib);
                      }});
  VoicePlayer player(
      {.audio = &rig.audio, .codec = &broken, .timers = &rig.time, .clock = &rig.time});
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::optional<Result<bool>> started;
    player.start([&](Result<bool> r) { started = r; });
    rig.time.runDue();
    ASSERT_TRUE(started);
    EXPECT_EQ(started->error(), "opus_decoder_init failed: opus error -1") << attempt;
  }
  EXPECT_EQ(rig.time.pendingCount(), 0u) << "no tick without a decoder";
  for (uint32_t seq = 0; seq < 3; ++seq) player.push(seq, kPackets[seq]);
  rig.run(200);
  auto out = rig.output();
  EXPECT_THAT(zeroRuns(out, 0, out.size(), 1), ElementsAre(Pair(0u, out.size())));
  player.stop();
}

}  // namespace
}  // namespace kestrel::panel
