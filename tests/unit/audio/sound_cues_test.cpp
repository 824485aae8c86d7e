/*
 * Checks the sound cues at two levels. On a fake platform that logs player calls, the tests pin
 * how pools of clip players are created, rotated, unlocked and set to a volume. On the real engine
 * with a virtual output, they step the device by hand and measure the recorded samples of the
 * synthesised error beep and of a clip. In both cases SoundCues works through the audio platform
 * pointer it is given, which must outlive it.
 */
#include "panel/audio/sound_cues.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "panel/engine/audio_engine.h"
#include "panel/engine/backends/virtual_backend.h"
#include "panel/engine/output/mp3_decoder.h"
#include "support/fakes/fake_audio_platform.h"

namespace kestrel::panel {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// Returns what follows the player's name in each matching line. The space in the prefix keeps
// "panic#1" from matching "panic#10", and "create ..." lines are left out because they do not
// begin with the name.
std::vector<std::string> entriesOf(const std::vector<std::string>& log, const std::string& who) {
  std::vector<std::string> out;
  for (const auto& line : log) {
    if (line.rfind(who + " ", 0) == 0) out.push_back(line.substr(who.size() + 1));
  }
  return out;
}

TEST(SoundCues, APoolOfFourPlayersRotatesSoTheFifthPlayRestartsTheFirst) {
  testing::FakeAudioPlatform platform;
  SoundCues cues({.audio = &platform});
  // The first cue creates and preloads the whole pool before playing anything; later cues only
  // rotate. The seek to 0 comes before each play so that a player still sounding, or already
  // finished, starts again from the beginning.
  for (int i = 0; i < 5; ++i) cues.playTransmissionCue();
  EXPECT_THAT(platform.log,
              ElementsAre("create radio_transmission#0", "radio_transmission#0 preload",
                          "create radio_transmission#1", "radio_transmission#1 preload",
                          "create radio_transmission#2", "radio_transmission#2 preload",
                          "create radio_transmission#3", "radio_transmission#3 preload",
                          "radio_transmission#0 seek 0", "radio_transmission#0 volume 70",
                          "radio_transmission#0 unmute", "radio_transmission#0 play",
                          "radio_transmission#1 seek 0", "radio_transmission#1 volume 70",
                          "radio_transmission#1 unmute", "radio_transmission#1 play",
                          "radio_transmission#2 seek 0", "radio_transmission#2 volume 70",
                          "radio_transmission#2 unmute", "radio_transmission#2 play",
                          "radio_transmission#3 seek 0", "radio_transmission#3 volume 70",
                          "radio_transmission#3 unmute", "radio_transmission#3 play",
                          "radio_transmission#0 seek 0", "radio_transmission#0 volume 70",
                          "radio_transmission#0 unmute", "radio_transmission#0 play"));
}

TEST(SoundCues, EachCueHasItsOwnPoolAndVolume) {
  testing::FakeAudioPlatform platform;
  SoundCues cues({.audio = &platform});
  cues.playPanicCue();
  // Volumes are clamped to 0..1 and reach the player as a percentage: 1.5 becomes 100 and -1
  // becomes 0. Each call moves on to the next player, hence a different one in each check.
  cues.playCue(SoundCues::Clip::Panic, 1.5);
  cues.playCue(SoundCues::Clip::Panic, -1);
  EXPECT_THAT(entriesOf(platform.log, "panic#0"), Contains("volume 85"));
  EXPECT_THAT(entriesOf(platform.log, "panic#1"), Contains("volume 100"));
  EXPECT_THAT(entriesOf(platform.log, "panic#2"), Contains("volume 0"));
  // Pools are created on first use, so playing one cue makes no players for the other.
  EXPECT_THAT(platform.log, Not(Contains("create radio_transmission#0")));
}

TEST(SoundCues, UnlockPlaysEveryPlayerMutedOnceAndNeverAgain) {
  testing::FakeAudioPlatform platform;
  // The platform refuses the second player's first play.
  platform.refusePlays = {false, true};
  SoundCues cues({.audio = &platform});
  cues.unlockCues();
  // Muting comes before the play so that unlocking is not heard. Pausing and seeking back leave
  // the player at the start, and unmuting comes last.
  EXPECT_THAT(entriesOf(platform.log, "radio_transmission#0"),
              ElementsAre("preload", "mute", "play", "pause", "seek 0", "unmute"));
  // Nothing started here, so there is nothing to pause or rewind, but the player must still be
  // unmuted.
  EXPECT_THAT(entriesOf(platform.log, "radio_transmission#1"),
              ElementsAre("preload", "mute", "play refused", "unmute"));
  EXPECT_THAT(entriesOf(platform.log, "panic#7"),
              ElementsAre("preload", "mute", "play", "pause", "seek 0", "unmute"));
  // The unchanged log length shows that a second unlock calls no player, not even the one that was
  // refused.
  const size_t entries = platform.log.size();
  cues.unlockCues();
  EXPECT_EQ(platform.log.size(), entries);
}

TEST(SoundCues, ARefusedCueIsSilentAndThePoolStaysUsable) {
  testing::FakeAudioPlatform platform;
  platform.refusePlays = {true};
  SoundCues cues({.audio = &platform});
  cues.playTransmissionCue();
  cues.playTransmissionCue();
  EXPECT_THAT(entriesOf(platform.log, "radio_transmission#0"), Contains("play refused"));
  // The rotation moves on although the first play failed, so the next cue lands on the next
  // player.
  EXPECT_THAT(entriesOf(platform.log, "radio_transmission#1"), Contains("play"));
}

TEST(SoundCues, APoolHoldsThePlayersThatCouldBeMade) {
  testing::FakeAudioPlatform platform;
  platform.clipPlayerLimit = 2;
  SoundCues cues({.audio = &platform});
  for (int i = 0; i < 3; ++i) cues.playTransmissionCue();
  EXPECT_THAT(entriesOf(platform.log, "radio_transmission#0"), Contains("play"));
  // With two players the three cues go to #0, #1 and #0 again. That makes one preload plus two
  // cues of four entries each: seek, volume, unmute and play.
  EXPECT_EQ(entriesOf(platform.log, "radio_transmission#0").size(), 1u + 2 * 4);
  platform.log.clear();
  cues.playPanicCue();  // no player left for this pool: silent, and no second attempt is kept
  EXPECT_THAT(platform.log, IsEmpty());
}

// The real engine on a hand-stepped virtual output, reporting whether it has clip players.
struct EngineRig {
  // The order of the members matters: the engine keeps a pointer to the device, which has to be
  // constructed before it and destroyed after it.
  engine::VirtualBackend device;
  engine::AudioEngine audio{{.backend = &device}};
};

// Behaves as the real engine except that it reports no clip players, so the beep can still be
// rendered and measured.
class NoClipPlayers : public engine::AudioEngine {
 public:
  using AudioEngine::AudioEngine;
  bool hasClipPlayers() override { return false; }
};

struct Beep {
  std::vector<float> out;
  size_t start = 0;  // first sounding sample
};

// Runs the output for 100 ms and throws that recording away, so the samples returned begin at the
// cue. It then records 30 blocks of 480, or 300 ms. If nothing sounded, start ends up equal to the
// length of the recording, which callers must check before using it as an index.
Beep renderBeep(engine::AudioPlatform& audio, engine::VirtualBackend& device, SoundCues& cues) {
  device.step(4800);
  (void)device.takeRecording();
  cues.playErrorBeep();
  for (int i = 0; i < 30; ++i) device.step(480);
  Beep beep{device.takeRecording()};
  while (beep.start < beep.out.size() && beep.out[beep.start] == 0) ++beep.start;
  (void)audio;
  return beep;
}

TEST(SoundCues, TheErrorBeepStepsDownInPitchAndFadesOutBy150Ms) {
  EngineRig rig;
  SoundCues cues({.audio = &rig.audio});
  Beep beep = renderBeep(rig.audio, rig.device, cues);
  const auto& x = beep.out;
  ASSERT_LT(beep.start, 480u) << "the beep starts at once";
  // Times are counted from the first sounding sample, so a delay before the beep does not shift
  // the measurements.
  auto at = [&](double s) { return beep.start + size_t(s * 48000); };
  auto peak = [&](double from, double to) {
    float m = 0;
    for (size_t i = at(from); i < at(to); ++i) m = std::max(m, std::abs(x[i]));
    return m;
  };
  // A tone changes sign twice per cycle, hence the division by two. Between 0.01 and 0.07 s, 26
  // changes give 26 / 0.06 / 2, about 217 Hz, within the 8 Hz allowed around 220.
  auto pitch = [&](double from, double to) {
    int crossings = 0;
    for (size_t i = at(from) + 1; i < at(to); ++i) crossings += (x[i - 1] < 0) != (x[i] < 0);
    return crossings / (to - from) / 2;
  };
  EXPECT_NEAR(pitch(0.01, 0.07), 220, 8);
  // The two windows leave out 70 to 75 ms, where the pitch changes.
  EXPECT_NEAR(pitch(0.075, 0.12), 165, 8);
  // Half of the 8 ms rise is over at 4 ms, so a peak of about 0.045, half the full 0.09, is
  // expected there.
  EXPECT_NEAR(peak(0.002, 0.0045), 0.09 * 0.5, 0.012) << "rising over 8 ms";
  EXPECT_NEAR(peak(0.01, 0.12), 0.09, 0.01);
  EXPECT_NEAR(peak(0.134, 0.136), 0.09 * 0.5, 0.01) << "half way down at 135 ms";
  EXPECT_LT(peak(0.15, 0.16), 0.002);
  EXPECT_EQ(peak(0.161, 0.3), 0.0f) << "stopped at 160 ms";
}

TEST(SoundCues, WithoutClipPlayersTheClipCuesAreSilentButTheBeepSounds) {
  engine::VirtualBackend device;
  NoClipPlayers audio({.backend = &device});
  SoundCues cues({.audio = &audio});
  cues.unlockCues();
  cues.playTransmissionCue();
  cues.playPanicCue();
  // One second of output is longer than the transmission clip, so a clip that did play would show
  // up in the recording.
  device.step(48000);
  auto silence = device.takeRecording();
  EXPECT_TRUE(std::all_of(silence.begin(), silence.end(), [](float s) { return s == 0; }));
  Beep beep = renderBeep(audio, device, cues);
  EXPECT_LT(beep.start, beep.out.size());
}

TEST(SoundCues, TheClipsDecodeToTheirDurations) {
  for (auto [clip, seconds, frames] :
       {std::tuple{transmissionClip(), 0.696, 32256u}, std::tuple{panicClip(), 1.992, 94464u}}) {
    auto decoded = engine::decodeMp3(clip.bytes);
    ASSERT_TRUE(decoded) << clip.name << ": " << decoded.error();
    EXPECT_EQ(decoded.value().sampleRate, 48000);
    EXPECT_EQ(decoded.value().channels, 2);
    // Gapless decoding gives back exactly what assets/make_clips.sh synthesised: the MPEG
    // frames (29 and 83, of 1152 samples) less the encoder's delay and padding.
    EXPECT_EQ(decoded.value().mono.size(), frames) << clip.name;
    // The nominal seconds count whole MPEG frames: 29 * 1152 / 48000 is 0.696, while the 32256
    // samples kept last 0.672. The tolerance has to cover that difference of 0.024, which is one
    // frame.
    EXPECT_NEAR(double(frames) / 48000, seconds, 0.025) << clip.name;
  }
}

TEST(SoundCues, ATransmissionCuePlaysTheClipOnTheOutputAtItsVolume) {
  EngineRig rig;
  SoundCues cues({.audio = &rig.audio});
  cues.playTransmissionCue();
  // Steps a full second in blocks of 10 ms, enough for the whole clip of 0.672 s.
  for (int i = 0; i < 100; ++i) rig.device.step(480);
  auto out = rig.device.takeRecording();
  const auto clip = engine::decodeMp3(transmissionClip().bytes).value().mono;
  size_t first = 0;
  while (first < out.size() && out[first] == 0) ++first;
  ASSERT_LT(first + clip.size(), out.size());
  size_t last = out.size();
  while (last > 0 && out[last - 1] == 0) --last;
  // The sounding part may be shorter than the clip, since zeros at either end of the clip are
  // trimmed too, but it can't be longer if the clip plays once at its own rate.
  EXPECT_LE(last - first, clip.size());
  EXPECT_GT(last - first, clip.size() / 2);
  float peakOut = 0, peakClip = 0;
  for (float s : out) peakOut = std::max(peakOut, std::abs(s));
  for (float s : clip) peakClip = std::max(peakClip, std::abs(s));
  // The cue's volume of 70 acts as a linear gain of 0.7, so the peaks differ by just that factor.
  EXPECT_NEAR(peakOut, peakClip * 0.7f, 1e-4);
}

}  // namespace
}  // namespace kestrel::panel
