#include "panel/audio/voice_player.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "panel/engine/audio_engine.h"
#include "panel/engine/backends/virtual_backend.h"
#include "support/audio/voice_signals.h"
#include "support/fakes/manual_time.h"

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
struct RigOptions {
  engine::VirtualDeviceOptions device = {};
  // The engine knows the UI clock, so it tells the output clock between the device's blocks.
  bool clockedEngine = false;
  JitterOptions jitter = {};
};

struct PlayerRig {
  explicit PlayerRig(RigOptions options = {})
      : device(std::move(options.device)),
        audio({.backend = &device, .clock = options.clockedEngine ? &time : nullptr}),
        player({.jitter = options.jitter,
                .onError = [this](const std::string& e) { errors.push_back(e); },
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
  // As a sound server's device does: the output takes a 10 ms block at the end of every 10 ms
  // (the engine tells the clock between blocks from the UI clock). Runs until `ms`.
  void runBlocksTo(double ms) {
    while (time.nowMs() < ms) {
      const double block = (std::floor(time.nowMs() / 10) + 1) * 10;
      time.advance(std::min(ms, block) - time.nowMs());
      if (time.nowMs() == block) device.step(480);
    }
  }

  std::vector<float> output() {
    auto taken = device.takeRecording();
    out.insert(out.end(), taken.begin(), taken.end());
    return out;
  }

  testing::ManualTime time;
  engine::VirtualBackend device;
  engine::AudioEngine audio;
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
    // Playout starts 60 ms after the first frame, 20 ms ahead of the output clock; each
    // later frame is taken out shortly before it is due and lies right after the last.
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

TEST(VoicePlayer, AnOversFirstFrameStartsAtItsArrivalPlusTheTargetOnTheOutputClock) {
  // Whatever the phase of the device's blocks, of the transmission's start and of the target,
  // the first frame is taken out as its playout time comes and starts one lead (20 ms) after
  // it on the output clock; the frames after it follow end to end.
  struct Case {
    double arrivalMs;
    double targetMs;
  };
  for (const Case c : {Case{17, 60}, Case{23, 60}, Case{30, 50}, Case{44.5, 40}}) {
    PlayerRig rig({.clockedEngine = true, .jitter = {.initialTargetMs = c.targetMs}});
    ASSERT_TRUE(rig.start().value());
    rig.runBlocksTo(5);
    rig.player.beginTransmission();
    for (uint32_t seq = 0; seq < 5; ++seq) {
      rig.runBlocksTo(c.arrivalMs + 20 * seq);
      rig.player.push(seq, kPackets[seq]);
    }
    rig.runBlocksTo(400);
    const double startMs = c.arrivalMs + c.targetMs + 20;
    auto out = rig.output();
    const auto start = size_t(std::lround(startMs * kFramesPerMs));
    EXPECT_THAT(zeroRuns(out, 0, start, 1), ElementsAre(Pair(0u, start))) << c.arrivalMs;
    const size_t end = start + 5 * 960;
    EXPECT_GT(testing::rms(std::span(out).subspan(start + 960, 4 * 960)), 0.2) << c.arrivalMs;
    EXPECT_THAT(zeroRuns(out, start + 480, end, 4), IsEmpty()) << c.arrivalMs;
    EXPECT_THAT(zeroRuns(out, end, out.size(), 1), ElementsAre(Pair(end, out.size() - end)))
        << c.arrivalMs;
  }
}

TEST(VoicePlayer, AWakeHeldUpWithinItsMarginLeavesNoGapAndOnePastItAGapOfTheExcess) {
  PlayerRig rig;
  ASSERT_TRUE(rig.start().value());
  for (uint32_t seq = 0; seq < 12; ++seq) rig.player.push(seq, kPackets[seq]);
  // Frames 0-3 go out at 60, 75, 95 and 115 ms for 80..160 ms: each is taken out 25 ms
  // before its start, 5 ms before it must be scheduled by.
  rig.run(114);
  rig.stallUi(4);
  rig.run(1);  // the wake due at 115 runs with the output clock at 119 ms: still in time
  rig.catchUpUi(4);
  EXPECT_DOUBLE_EQ(rig.player.playhead(), 0.16);
  // Frame 4's wake was set from the output clock, then 4 ms ahead of the UI's: it goes out at
  // 131 ms for 160-180 ms, and frame 5 is due at 155.
  rig.run(35);
  rig.stallUi(10);
  rig.run(1);  // frame 5 goes out with the clock at 165 ms: 5 ms past the moment it needed
  rig.catchUpUi(10);
  EXPECT_DOUBLE_EQ(rig.player.playhead(), 0.185 + 0.02);
  rig.run(300);

  // Frames 5-11 follow the 5 ms gap back to back, and are taken out in time again.
  auto out = rig.output();
  EXPECT_THAT(zeroRuns(out, 100 * kFramesPerMs, 325 * kFramesPerMs, 4),
              ElementsAre(Pair(180 * kFramesPerMs, 5 * kFramesPerMs)));
  EXPECT_EQ(rig.player.jitterStats().played, 12u);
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
  rig.time.runDue();
  rig.run(200);
  // No waiting for the target: the three frames go out at once, for 30-90 ms; then nothing,
  // not even a concealed frame after the last one.
  auto out = rig.output();
  const size_t end = 90 * kFramesPerMs;
  EXPECT_GT(testing::rms(std::span(out).subspan(40 * kFramesPerMs, 50 * kFramesPerMs)), 0.2);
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
  rig.run(10);  // frame 0 is taken out at once; frame 1 would be at 15 ms
  rig.player.beginTransmission();
  EXPECT_FALSE(rig.player.draining());
  EXPECT_EQ(rig.player.jitterStats().buffered, 0u);
  EXPECT_EQ(rig.player.jitterStats().discarded, 4u);
  rig.run(200);
  EXPECT_EQ(rig.player.jitterStats().played, 1u);
}

TEST(VoicePlayer, TheTickRunsOnlyWhileAnOverIsPlayed) {
  PlayerRig rig;
  ASSERT_TRUE(rig.start().value());
  EXPECT_EQ(rig.time.pendingCount(), 0u) << "nothing received: no tick";
  for (uint32_t seq = 0; seq < 3; ++seq) rig.player.push(seq, kPackets[seq]);
  rig.run(1000);  // no "tx_end": the link dropped, say
  EXPECT_EQ(rig.player.jitterStats().played, 3u);
  rig.run(200);
  EXPECT_EQ(rig.time.pendingCount(), 0u) << "a second with nothing held ends the over";

  rig.player.beginTransmission();
  for (uint32_t seq = 0; seq < 3; ++seq) rig.player.push(seq, kPackets[seq]);
  rig.run(10);
  rig.player.endTransmission();  // the three frames held are the over's tail
  EXPECT_EQ(rig.time.pendingCount(), 1u);
  rig.run(100);
  EXPECT_EQ(rig.player.jitterStats().played, 6u);
  EXPECT_EQ(rig.time.pendingCount(), 0u) << "the tail has played: the tick stops";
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
  // Frame 0 plays over 80-100 ms; frame 1's place stays silent and frame 2 keeps its own.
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
  PlayerRig rig({.device = {.outputs = {}}});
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
