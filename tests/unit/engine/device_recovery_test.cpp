// Devices that come and go under the engine, on a hand-stepped virtual backend with hand-run
// time and doorbells: lost streams are reopened, time is kept while there is no output, and
// an output with nothing to play is paused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "panel/engine/audio_engine.h"
#include "panel/engine/backends/virtual_backend.h"
#include "support/fakes/manual_doorbells.h"
#include "support/fakes/manual_time.h"

namespace kestrel::panel::engine {
namespace {

using testing::ManualDoorbells;
using testing::ManualTime;

// With processing off the samples reach the processor unaltered, so a test can compare them one by
// one with what it queued.
constexpr MicConstraints kUnprocessed{
    .echoCancellation = false, .noiseSuppression = false, .autoGainControl = false};

// Records the quanta it is given (it allocates on the audio thread: tests only).
class RecordingProcessor : public CaptureProcessor {
 public:
  void process(std::span<const float> channel) override {
    samples.insert(samples.end(), channel.begin(), channel.end());
  }
  // Grows for the processor's whole life and is never cleared, so tests compare its size before
  // and after a step.
  std::vector<float> samples;
};

// A microphone with a recording processor on it.
struct Listening {
  // The in-class initializer has made the processor before this body runs, so the node can be
  // given it here. The test keeps its own reference to read the samples.
  Listening(AudioEngine& audio, MicConstraints constraints) {
    stream = audio.openMicrophone(constraints).value();
    graph = audio.createCaptureGraph().value();
    node = graph->createProcessorNode(processor).value();
    source = graph->createSource(*stream).value();
    EXPECT_TRUE(source->connect(*node));
  }
  // Members are destroyed in reverse order: source, node, graph and stream go first, this
  // reference to the processor last.
  std::shared_ptr<RecordingProcessor> processor = std::make_shared<RecordingProcessor>();
  std::unique_ptr<MicStream> stream;
  std::unique_ptr<CaptureGraph> graph;
  std::unique_ptr<ProcessorNode> node;
  std::unique_ptr<StreamSource> source;
};

// Rises from `from` to just under from + 1. ramp(4800, -1.0f) therefore stays below zero and
// ramp(1920, 0.0f) starts at zero, which tells old input from new by its sign.
std::vector<float> ramp(size_t n, float from) {
  std::vector<float> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = from + float(i) / float(n);
  return out;
}

// The buffers played here have the value 0.5, well above the threshold. An empty recording counts
// as silent.
bool audible(const std::vector<float>& samples) {
  return std::any_of(samples.begin(), samples.end(), [](float s) { return std::fabs(s) > 0.1f; });
}

// The engine holds pointers to the clock, doorbells and device, so they are declared before it and
// outlive it. The graph and gain come after it and are destroyed first.
struct Rig {
  ManualTime time;
  ManualDoorbells bells;
  VirtualBackend device;
  AudioEngine audio{{.backend = &device, .timers = &time, .clock = &time, .doorbells = &bells}};
  std::unique_ptr<OutputGraph> graph = audio.createOutputGraph().value();
  std::shared_ptr<GainStage> gain = graph->createGain().value();

  // Steps the device and time together, 10 ms at a time, answering the doorbells.
  void run(double ms) {
    // 480 frames are 10 ms at 48 kHz, so device and clock stay in step; run(300) makes 30 rounds.
    // A time that is no multiple of 10 is rounded up.
    for (double t = 0; t < ms; t += 10) {
      device.step(480);
      time.advance(10);
      bells.answer();
    }
  }
  bool playsABuffer() {
    (void)device.takeRecording();
    // Earlier sound was thrown away above, so only this buffer can make the result true. Its 960
    // frames last 20 ms, and the 40 ms run leaves room for it to finish.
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
    // A failed output must come back within the 300 ms by itself. A vanished one stays away until
    // the device returns, and then one answered doorbell is enough, with no time passing.
    if (fault.apply == &VirtualBackend::vanishOutput) {
      EXPECT_FALSE(rig.audio.outputLive());
      // playsABuffer() also expects startBuffer() to succeed, so buffers are still accepted with
      // no output; they are just not heard.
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
  // Steps by hand because run() would answer the doorbells. Only the timers can reopen the output
  // here, and 500 rounds give them up to 5 s.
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
  // One second of sound, due at once. Two seconds then pass without an output, so it must be over
  // before the device returns, not put off until then.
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
  // Each buffer lasts 20 ms and starts 20 ms ahead, so 50 of them make one unbroken second of work
  // for the engine to notice the stall by. The recording was emptied after the stall, so sound
  // found in it was played since.
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(rig.graph->startBuffer(*rig.gain, std::vector<float>(960, 0.5f),
                                       rig.graph->currentTime() + 0.02));
    rig.run(20);
  }
  EXPECT_TRUE(audible(rig.device.takeRecording()));
}

TEST(DeviceRecovery, AMicrophoneThatVanishesIsNotLiveUntilItReturns) {
  // Runs once with no device named and once with the device's own id, since both kinds of stream
  // must find their way back.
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
    // Exactly one change each way: the second spent without a device must not report the loss
    // again.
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
  // The same missing device gives two answers. A named microphone is an error at once, while the
  // default one yields a stream that is not live yet and reports through its callback when a
  // device arrives.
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
  // Well past the 20 ms buffer, so the output has had time without work to be paused.
  rig.run(600);
  EXPECT_TRUE(rig.audio.outputPaused());
  const double paused = rig.audio.currentTime();
  const size_t rings = rig.bells.rings();
  rig.run(1000);
  EXPECT_EQ(rig.audio.currentTime(), paused) << "nothing renders while paused";
  EXPECT_EQ(rig.bells.rings(), rings) << "and nothing wakes";
  // The clock stands still during the pause, so the buffer is due at the very time it stopped. It
  // ends 20 ms before the run does, too short a silence for the output to be paused again.
  EXPECT_TRUE(rig.playsABuffer());
  EXPECT_FALSE(rig.audio.outputPaused());
}

TEST(DeviceRecovery, AnOutputOpenedAgainWhileTheRadioIsIdleStartsPaused) {
  Rig rig;
  ASSERT_TRUE(rig.playsABuffer());
  rig.run(600);
  ASSERT_TRUE(rig.audio.outputPaused());
  rig.device.vanishOutput();
  rig.bells.answer();
  rig.device.returnDevices();
  // The first answer above handles the loss, this one the return. No time is stepped between them,
  // so the output must be paused as soon as it is open, without rendering first.
  rig.bells.answer();
  ASSERT_TRUE(rig.audio.outputLive());
  EXPECT_TRUE(rig.audio.outputPaused());
  const double paused = rig.audio.currentTime();
  rig.run(1000);
  EXPECT_EQ(rig.audio.currentTime(), paused) << "nothing renders while idle";
  EXPECT_TRUE(rig.playsABuffer());
}

TEST(DeviceRecovery, AMicrophoneNobodyListensToPausesAndResumesWithTheSpeechAtTheGate) {
  Rig rig;
  Listening mic(rig.audio, kUnprocessed);
  // 300 frames are less than the 480 of a block, so nothing is delivered yet. They must not turn
  // up in front of the speech later.
  rig.device.queueInput(ramp(300, -1.0f));
  rig.device.step(300);  // part of a 10 ms block, held by the input path
  mic.stream->setWanted(false);
  rig.device.queueInput(ramp(4800, -1.0f));
  rig.run(100);  // what the microphone would have heard meanwhile is not delivered
  EXPECT_TRUE(mic.processor->samples.empty());

  mic.stream->setWanted(true);
  const std::vector<float> speech = ramp(1920, 0.0f);
  rig.device.queueInput(speech);
  rig.device.step(480);  // one block
  ASSERT_FALSE(mic.processor->samples.empty()) << "delivering again within a block";
  rig.device.step(1440);
  const auto& heard = mic.processor->samples;
  // 1920 frames went in after the resume; asking for 960 leaves the input path room to hold some
  // back.
  ASSERT_GE(heard.size(), 960u);
  // The queued noise was all below zero and the speech starts at zero, so one sample left from
  // before the pause would break the match.
  EXPECT_TRUE(std::equal(heard.begin(), heard.end(), speech.begin()))
      << "the first quantum starts with the speech, nothing from before the pause";
}

TEST(DeviceRecovery, AMicrophoneWarmsUpItsVoiceProcessingBeforeItPauses) {
  Rig rig;
  // Empty constraints leave the voice processing on, unlike kUnprocessed, so setWanted(false) does
  // not stop delivery at once.
  Listening mic(rig.audio, {});
  mic.stream->setWanted(false);
  rig.run(1000);
  const size_t warming = mic.processor->samples.size();
  EXPECT_GT(warming, 0u) << "delivers while its processing adapts";
  rig.run(2000);
  const size_t warm = mic.processor->samples.size();
  rig.run(1000);
  // Three seconds of input have gone by when `warm` is read; the fourth must add nothing.
  EXPECT_EQ(mic.processor->samples.size(), warm) << "paused once warm";
  mic.stream->setWanted(true);
  rig.run(100);
  EXPECT_GT(mic.processor->samples.size(), warm);
}

TEST(DeviceRecovery, AMicrophoneWhoseClockStandsStillWhileWantedIsOpenedAgain) {
  Rig rig;
  Listening mic(rig.audio, kUnprocessed);
  std::vector<bool> changes;
  mic.stream->setOnLiveChange([&](bool live) { changes.push_back(live); });
  // Unwanted before the stall, so the 3 s that follow show that a silent stream nobody listens to
  // is left alone.
  mic.stream->setWanted(false);
  rig.device.stallInput();
  rig.run(3000);
  EXPECT_TRUE(changes.empty()) << "nobody listens: nobody looks";

  mic.stream->setWanted(true);
  rig.run(1500);
  // Once wanted, the stall is noticed and the stream replaced within 1.5 s, seen as one loss and
  // one return.
  EXPECT_EQ(changes, (std::vector<bool>{false, true}));
  const size_t before = mic.processor->samples.size();
  rig.run(100);
  EXPECT_GT(mic.processor->samples.size(), before) << "the new stream delivers";
}

}  // namespace
}  // namespace kestrel::panel::engine
