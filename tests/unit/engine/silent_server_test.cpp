// Sound devices chosen and opened on the device worker, under a sound server that took the
// connection but does not answer: the UI thread's calls come back at once without touching
// the server, the radio runs without an output and a microphone, both are asked for again
// with the back-off, and sound returns when the server answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "panel/engine/audio_engine.h"
#include "panel/engine/backends/deferred_backend.h"
#include "panel/engine/backends/virtual_backend.h"
#include "support/fakes/manual_doorbells.h"
#include "support/fakes/manual_time.h"

namespace kestrel::panel::engine {
namespace {

using testing::ManualDoorbells;
using testing::ManualTime;

constexpr MicConstraints kPlain{
    .echoCancellation = false, .noiseSuppression = false, .autoGainControl = false};

// Runs its jobs when the test says, on the test's thread, and knows when one is running.
class ManualWorker : public DeviceWorker {
 public:
  void post(std::function<void()> job) override { jobs_.push_back(std::move(job)); }
  // Runs every job posted so far, and those they post; how many.
  size_t run() {
    size_t ran = 0;
    while (!jobs_.empty()) {
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      inJob = true;
      job();
      inJob = false;
      ++ran;
    }
    return ran;
  }
  bool inJob = false;

 private:
  std::deque<std::function<void()>> jobs_;
};

// A sound server on virtual devices which, while silent, answers nothing: its lists come back
// empty and its openings fail, as a real one's do by their deadline. A call made outside the
// worker's jobs is one the UI thread would have waited on.
class SilentServer : public VirtualBackend {
 public:
  explicit SilentServer(const ManualWorker& worker) : worker_(worker) {}

  std::vector<DeviceInfo> outputs() override {
    note();
    return silent_ ? std::vector<DeviceInfo>{} : VirtualBackend::outputs();
  }
  std::vector<DeviceInfo> inputs() override {
    note();
    return silent_ ? std::vector<DeviceInfo>{} : VirtualBackend::inputs();
  }
  Result<std::unique_ptr<DeviceStream>> openOutput(const std::string& id,
                                                   RenderSink& sink) override {
    note();
    ++openings;
    if (silent_) return fail("sound server: no answer");
    return VirtualBackend::openOutput(id, sink);
  }
  Result<std::unique_ptr<DeviceStream>> openInput(const std::string& id,
                                                  CaptureSink& sink) override {
    note();
    ++openings;
    if (silent_) return fail("sound server: no answer");
    return VirtualBackend::openInput(id, sink);
  }

  // The server runs again and announces it, as its connection becoming ready does.
  void answer() {
    silent_ = false;
    raiseEvent();
  }

  int callsOffTheWorker = 0;
  int openings = 0;

 private:
  void note() {
    if (!worker_.inJob) ++callsOffTheWorker;
  }
  const ManualWorker& worker_;
  bool silent_ = true;
};

struct Rig {
  // `serverThere` false: the choice finds no devices at all.
  explicit Rig(bool serverThere = true)
      : devices(worker, [this, serverThere]() -> std::unique_ptr<AudioBackend> {
          if (!serverThere) return nullptr;
          auto made = std::make_unique<SilentServer>(worker);
          server = made.get();
          return made;
        }) {}

  // The worker's jobs and the UI thread's answers to them, until neither has anything left;
  // false when they keep feeding each other.
  bool settle() {
    for (int round = 0; round < 100; ++round) {
      if (worker.run() + bells.answer() == 0) return true;
    }
    return false;
  }
  // Time passes, 10 ms at a time, and whatever falls due settles.
  void pass(double ms) {
    for (double t = 0; t < ms; t += 10) {
      time.advance(10);
      ASSERT_TRUE(settle()) << "openings went round in a loop at " << time.nowMs() << " ms";
    }
  }

  ManualTime time;
  ManualDoorbells bells;
  ManualWorker worker;
  SilentServer* server = nullptr;  // once chosen
  DeferredBackend devices;
  AudioEngine audio{{.backend = &devices,
                     .timers = &time,
                     .clock = &time,
                     .doorbells = &bells,
                     .worker = &worker}};
};

bool audible(const std::vector<float>& samples) {
  return std::any_of(samples.begin(), samples.end(), [](float s) { return std::fabs(s) > 0.1f; });
}

TEST(SilentServer, TheUiThreadNeverWaitsOnItAndTheRadioRunsWithoutDevices) {
  Rig rig;
  auto graph = rig.audio.createOutputGraph();
  ASSERT_TRUE(graph) << graph.error();
  auto mic = rig.audio.openMicrophone(kPlain);
  ASSERT_TRUE(mic) << mic.error();
  ASSERT_TRUE(rig.settle());
  ASSERT_NE(rig.server, nullptr) << "a server that does not answer is still the one chosen";
  EXPECT_FALSE(rig.audio.outputLive());
  EXPECT_FALSE(mic.value()->live());
  EXPECT_TRUE(rig.audio.listInputs().empty());
  EXPECT_FALSE(rig.audio.hasInput());
  rig.pass(1000);
  EXPECT_FALSE(rig.audio.outputLive());
  EXPECT_EQ(rig.server->callsOffTheWorker, 0);
}

TEST(SilentServer, OutputAndMicrophoneAreAskedForWithTheBackOffAndSoundReturnsWhenItAnswers) {
  Rig rig;
  auto graph = rig.audio.createOutputGraph().value();
  auto gain = graph->createGain().value();
  auto mic = rig.audio.openMicrophone(kPlain).value();
  ASSERT_TRUE(rig.settle());

  std::vector<double> gaps;
  double last = 0;
  int seen = rig.server->openings;
  for (int step = 0; step < 2000; ++step) {  // 20 s
    rig.pass(10);
    if (rig.server->openings == seen) continue;
    seen = rig.server->openings;
    gaps.push_back(rig.time.nowMs() - last);
    last = rig.time.nowMs();
  }
  EXPECT_EQ(gaps, (std::vector<double>{250, 500, 1000, 2000, 4000, 4000, 4000, 4000}));

  rig.server->answer();
  ASSERT_TRUE(rig.settle());
  EXPECT_TRUE(rig.audio.outputLive());
  EXPECT_TRUE(mic->live());
  EXPECT_EQ(rig.audio.listInputs().size(), 1u) << "listed again when the server answered";
  ASSERT_TRUE(graph->startBuffer(*gain, std::vector<float>(960, 0.5f), graph->currentTime()));
  rig.server->step(960);
  EXPECT_TRUE(audible(rig.server->takeRecording()));

  // The list follows the server's devices.
  rig.server->vanishInput();
  ASSERT_TRUE(rig.settle());
  EXPECT_TRUE(rig.audio.listInputs().empty());
  rig.server->returnDevices();
  ASSERT_TRUE(rig.settle());
  EXPECT_EQ(rig.audio.listInputs().size(), 1u);
  EXPECT_EQ(rig.server->callsOffTheWorker, 0);
}

TEST(SilentServer, AMicrophoneChosenByNameComesBackAtOnceAndOpensWhenTheServerAnswers) {
  Rig rig;
  ASSERT_TRUE(rig.settle());
  MicConstraints named = kPlain;
  named.deviceId = "virtual:input";
  auto mic = rig.audio.openMicrophone(named);
  ASSERT_TRUE(mic) << "whether it is there cannot be known without waiting: " << mic.error();
  bool live = false;
  mic.value()->setOnLiveChange([&](bool now) { live = now; });
  rig.pass(1000);
  EXPECT_FALSE(live);
  rig.server->answer();
  ASSERT_TRUE(rig.settle());
  EXPECT_TRUE(live);
  EXPECT_EQ(rig.server->inputDeviceId(), "virtual:input");
  EXPECT_EQ(rig.server->callsOffTheWorker, 0);
}

TEST(SilentServer, WithNoDevicesAtAllTheRadioRunsWithoutThemAndNothingKeepsTrying) {
  Rig rig(false);
  auto graph = rig.audio.createOutputGraph();
  ASSERT_TRUE(graph);
  auto mic = rig.audio.openMicrophone(kPlain);
  ASSERT_TRUE(mic);
  ASSERT_TRUE(rig.settle());
  EXPECT_FALSE(rig.audio.outputLive());
  EXPECT_FALSE(mic.value()->live());
  EXPECT_FALSE(rig.audio.hasInput());
  const size_t fired = rig.time.firedCount();
  rig.pass(30000);
  EXPECT_EQ(rig.time.firedCount(), fired) << "a retry woke the UI thread for devices never to come";
}

}  // namespace
}  // namespace kestrel::panel::engine
