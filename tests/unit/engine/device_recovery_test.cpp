// Devices that come and go under the engine, on a hand-stepped virtual backend with hand-run
// time and doorbells: lost streams are reopened, time is kept while there is no output, and
// an output with nothing to play is paused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "panel/engine/audio_engine.h"
#include "panel/engine/virtual_backend.h"
#include "support/manual_doorbells.h"
#include "support/manual_time.h"

namespace kestrel::panel::engine {
namespace {

using testing::ManualDoorbells;
using testing::ManualTime;

bool audible(const std::vector<float>& samples) {
  return std::any_of(samples.begin(), samples.end(), [](float s) { return std::fabs(s) > 0.1f; });
}

struct Rig {
  ManualTime time;
  ManualDoorbells bells;
  VirtualBackend device;
  AudioEngine audio{{.backend = &device, .timers = &time, .clock = &time, .doorbells = &bells}};
  std::unique_ptr<OutputGraph> graph = audio.createOutputGraph().value();
  std::shared_ptr<GainStage> gain = graph->createGain().value();

  // Steps the device and time together, 10 ms at a time, answering the doorbells.
  void run(double ms) {
    for (double t = 0; t < ms; t += 10) {
      device.step(480);
      time.advance(10);
      bells.answer();
    }
  }
  bool playsABuffer() {
    (void)device.takeRecording();
    EXPECT_TRUE(graph->startBuffer(*gain, std::vector<float>(960, 0.5f), graph->currentTime()));
    run(40);
    return audible(device.takeRecording());
  }
};

TEST(DeviceRecovery, AnOutputThatVanishesOrFailsIsOpenedAgainAndPlays) {
  struct Fault {
    const char* name;
    void (VirtualBackend::*apply)();
  };
  for (Fault fault : {Fault{"vanish", &VirtualBackend::vanishOutput},
                      Fault{"fail", &VirtualBackend::failOutput}}) {
    SCOPED_TRACE(fault.name);
    Rig rig;
    ASSERT_TRUE(rig.playsABuffer());
    (rig.device.*fault.apply)();
    rig.bells.answer();
    rig.run(300);
    if (fault.apply == &VirtualBackend::vanishOutput) {
      EXPECT_FALSE(rig.audio.outputLive());
      EXPECT_FALSE(rig.playsABuffer());
      rig.device.returnDevices();
      rig.bells.answer();
    }
    EXPECT_TRUE(rig.audio.outputLive());
    EXPECT_TRUE(rig.playsABuffer());
  }
}

TEST(DeviceRecovery, WithoutAnEventTheBackOffFindsTheReturnedDevice) {
  Rig rig;
  rig.device.vanishOutput();
  rig.bells.answer();
  rig.run(3000);  // attempts at 250, 500, 1000 ms... all fail
  rig.device.returnDevices();
  (void)rig.bells.rings();  // the announcement is never answered
  for (int i = 0; i < 500 && !rig.audio.outputLive(); ++i) {
    rig.device.step(480);
    rig.time.advance(10);
  }
  EXPECT_TRUE(rig.audio.outputLive());
}

TEST(DeviceRecovery, WhileTheOutputIsMissingTheClockKeepsTimeAndScheduledAudioPasses) {
  Rig rig;
  rig.run(100);
  rig.device.vanishOutput();
  rig.bells.answer();
  const double before = rig.audio.currentTime();
  ASSERT_TRUE(rig.graph->startBuffer(*rig.gain, std::vector<float>(48000, 0.5f), before));
  rig.run(2000);
  EXPECT_NEAR(rig.audio.currentTime() - before, 2.0, 0.3);
  rig.device.returnDevices();
  rig.bells.answer();
  rig.run(100);
  EXPECT_FALSE(audible(rig.device.takeRecording())) << "the buffer's time passed while away";
}

TEST(DeviceRecovery, AStalledOutputIsNoticedWhenItHasWorkAndIsReplaced) {
  Rig rig;
  ASSERT_TRUE(rig.playsABuffer());
  rig.device.stallOutput();
  rig.run(1000);  // nothing to play: nobody looks, nobody wakes
  // A voice frame every 20 ms, as a player schedules them: within a second they play again.
  (void)rig.device.takeRecording();
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(rig.graph->startBuffer(*rig.gain, std::vector<float>(960, 0.5f),
                                       rig.graph->currentTime() + 0.02));
    rig.run(20);
  }
  EXPECT_TRUE(audible(rig.device.takeRecording()));
}

TEST(DeviceRecovery, AMicrophoneThatVanishesIsNotLiveUntilItReturns) {
  for (std::optional<std::string> id :
       {std::optional<std::string>(), std::optional<std::string>("virtual:input")}) {
    SCOPED_TRACE(id.value_or("default"));
    Rig rig;
    auto mic = rig.audio
                   .openMicrophone({.echoCancellation = false,
                                    .noiseSuppression = false,
                                    .autoGainControl = false,
                                    .deviceId = id})
                   .value();
    std::vector<bool> changes;
    mic->setOnLiveChange([&](bool live) { changes.push_back(live); });
    EXPECT_TRUE(mic->live());
    rig.device.vanishInput();
    rig.bells.answer();
    rig.run(1000);
    EXPECT_FALSE(mic->live());
    EXPECT_FALSE(rig.device.inputOpen());
    rig.device.returnDevices();
    rig.bells.answer();
    EXPECT_TRUE(mic->live());
    EXPECT_EQ(rig.device.inputDeviceId(), "virtual:input");
    EXPECT_EQ(changes, (std::vector<bool>{false, true}));
  }
}

TEST(DeviceRecovery, WithoutAnyMicrophoneTheDefaultOneIsAwaitedButANamedOneIsRefused) {
  Rig rig;
  rig.device.vanishInput();
  rig.bells.answer();
  constexpr MicConstraints kPlain{
      .echoCancellation = false, .noiseSuppression = false, .autoGainControl = false};
  MicConstraints named = kPlain;
  named.deviceId = "virtual:input";
  EXPECT_EQ(rig.audio.openMicrophone(named).error(), "no audio input");
  auto mic = rig.audio.openMicrophone(kPlain);
  ASSERT_TRUE(mic) << mic.error();
  EXPECT_FALSE(mic.value()->live());
  bool live = false;
  mic.value()->setOnLiveChange([&](bool now) { live = now; });
  rig.run(1000);
  rig.device.returnDevices();
  rig.run(100);
  EXPECT_TRUE(live);
  EXPECT_TRUE(rig.device.inputOpen());
}

TEST(DeviceRecovery, AnOutputWithNothingToPlayIsPausedAndWokenByTheNextSound) {
  Rig rig;
  ASSERT_TRUE(rig.playsABuffer());
  rig.run(600);
  EXPECT_TRUE(rig.audio.outputPaused());
  const double paused = rig.audio.currentTime();
  const size_t rings = rig.bells.rings();
  rig.run(1000);
  EXPECT_EQ(rig.audio.currentTime(), paused) << "nothing renders while paused";
  EXPECT_EQ(rig.bells.rings(), rings) << "and nothing wakes";
  EXPECT_TRUE(rig.playsABuffer());
  EXPECT_FALSE(rig.audio.outputPaused());
}

}  // namespace
}  // namespace kestrel::panel::engine
