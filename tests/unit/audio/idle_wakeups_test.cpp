// An idle radio's audio wakes nobody: with the player, the capture and the cues started on
// the engine, the gate closed and nothing received, a second passes without a timer firing
// or a doorbell ringing on the UI thread; an over wakes it for as long as it plays.
#include <gtest/gtest.h>

#include "panel/audio/mic_capture.h"
#include "panel/audio/sound_cues.h"
#include "panel/audio/voice_player.h"
#include "panel/engine/audio_engine.h"
#include "panel/engine/backends/virtual_backend.h"
#include "support/audio/voice_signals.h"
#include "support/fakes/manual_doorbells.h"
#include "support/fakes/manual_time.h"

namespace kestrel::panel {
namespace {

struct IdleRadio {
  testing::ManualTime time;
  testing::ManualDoorbells bells;
  engine::VirtualBackend device;
  engine::AudioEngine audio{
      {.backend = &device, .timers = &time, .clock = &time, .doorbells = &bells}};
  CodecLoader codec{{.timers = &time}};
  VoicePlayer player{{.audio = &audio, .codec = &codec, .timers = &time, .clock = &time}};
  MicCapture capture{{.audio = &audio, .codec = &codec, .timers = &time, .doorbells = &bells}};
  SoundCues cues{{.audio = &audio}};

  IdleRadio() {
    player.start([](Result<bool>) {});
    capture.start(std::nullopt, [](Result<CaptureStatus>) {});
    time.runDue();
  }
  // The devices and the UI thread's loop, 10 ms at a time.
  void run(int ms) {
    for (int t = 0; t < ms; t += 10) {
      device.step(480);
      time.advance(10);
      bells.answer();
    }
  }
  size_t wakeups() const { return time.firedCount() + bells.rings(); }
};

TEST(IdleWakeups, WithTheGateClosedAndNothingReceivedASecondPassesWithoutWork) {
  IdleRadio radio;
  radio.cues.playErrorBeep();
  // The beep plays out and the output is paused; the microphone's voice processing has had
  // its first 2 s to adapt, and the microphone is paused too.
  radio.run(3000);
  const size_t before = radio.wakeups();
  radio.run(1000);
  EXPECT_EQ(radio.wakeups(), before);
  EXPECT_EQ(radio.time.pendingCount(), 0u) << "no timer waits to fire";
}

TEST(IdleWakeups, AnOverTicksThePlayerWhileItPlaysAndNoLonger) {
  IdleRadio radio;
  const auto packets = testing::encodeFrames(testing::toneFrames(10));
  radio.player.beginTransmission();
  for (uint32_t seq = 0; seq < packets.size(); ++seq) {
    radio.player.push(seq, packets[seq]);
    radio.run(20);
  }
  EXPECT_GT(radio.time.firedCount(), 5u);
  radio.run(200);
  EXPECT_EQ(radio.player.jitterStats().played, packets.size());
  radio.player.endTransmission();
  radio.run(2000);  // past the microphone's warm-up
  const size_t before = radio.wakeups();
  radio.run(1000);
  EXPECT_EQ(radio.wakeups(), before);
}

}  // namespace
}  // namespace kestrel::panel
