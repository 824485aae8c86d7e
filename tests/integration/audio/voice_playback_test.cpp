// The voice player on the program's own audio: PortAudio's default output where the machine
// has one, the real-time virtual device elsewhere; Qt timers and the steady clock.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include "panel/audio/voice_player.h"
#include "panel/engine/audio_engine.h"
#include "panel/engine/backends/default_backend.h"
#include "panel/platform/qt/qt_timers.h"
#include "panel/platform/system_clocks.h"
#include "support/audio/voice_signals.h"

namespace kestrel::panel {
namespace {

TEST(VoicePlayback, PlaysFramesPacedAt20MsOnTheDefaultDevice) {
  int argc = 1;
  char name[] = "voice_playback_test";
  char* argv[] = {name};
  QCoreApplication app(argc, argv);
  QtTimers timers;
  SteadyClock clock;
  auto backend = engine::openDefaultBackend();
  ASSERT_NE(backend, nullptr);
  engine::AudioEngine audio({.backend = backend.get()});
  CodecLoader codec({.timers = &timers});
  std::vector<std::string> errors;
  VoicePlayer player({.onError = [&](const std::string& e) { errors.push_back(e); },
                      .audio = &audio,
                      .codec = &codec,
                      .timers = &timers,
                      .clock = &clock});
  const auto packets = testing::encodeFrames(testing::toneFrames(25, 440, 3000));

  bool started = false;
  player.start([&](Result<bool> r) {
    started = r.ok() && r.value();
    player.beginTransmission();
    auto seq = std::make_shared<uint32_t>(0);
    timers.setInterval(20, [&, seq] {
      if (*seq < packets.size()) {
        player.push(*seq, packets[*seq]);
        ++*seq;
      }
    });
  });
  // Done when every frame has been taken out, or after a generous deadline.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (player.jitterStats().played + player.jitterStats().concealed >= packets.size()) app.quit();
  });
  poll.start(10);
  QTimer::singleShot(10000, &app, [&] { app.quit(); });
  const double clockBefore = audio.currentTime();
  app.exec();

  ASSERT_TRUE(started);
  EXPECT_EQ(player.jitterStats().played + player.jitterStats().concealed, packets.size());
  EXPECT_GT(audio.currentTime() - clockBefore, 0.4) << "the output clock runs in real time";
  EXPECT_GT(player.playhead(), audio.currentTime()) << "scheduled ahead of the clock";
  EXPECT_TRUE(errors.empty());
  player.stop();
}

}  // namespace
}  // namespace kestrel::panel
