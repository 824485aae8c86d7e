// Devices opened on the engine's device worker: the UI thread goes on meanwhile, a stream
// feeds nothing until the UI thread has taken it, and one opened for a microphone that has
// since stopped is closed again. A process that is ending waits for a stuck opening no longer
// than it means to.
#include "panel/engine/backends/device_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "panel/engine/audio_engine.h"
#include "panel/engine/backends/virtual_backend.h"
#include "support/fakes/manual_doorbells.h"
#include "support/fakes/manual_time.h"

namespace kestrel::panel::engine {
namespace {

using testing::ManualDoorbells;
using testing::ManualTime;

// Holds the backend's openings until the test lets them through, as a sound server that
// hangs would.
class GatedBackend : public VirtualBackend {
 public:
  Result<std::unique_ptr<DeviceStream>> openOutput(const std::string& id,
                                                   RenderSink& sink) override {
    waitForGate();
    return VirtualBackend::openOutput(id, sink);
  }
  Result<std::unique_ptr<DeviceStream>> openInput(const std::string& id,
                                                  CaptureSink& sink) override {
    waitForGate();
    return VirtualBackend::openInput(id, sink);
  }
  void open() {
    {
      std::lock_guard lock(gateMutex_);
      open_ = true;
    }
    changed_.notify_all();
  }

 private:
  void waitForGate() {
    std::unique_lock lock(gateMutex_);
    changed_.wait(lock, [this] { return open_; });
  }
  std::mutex gateMutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

struct Rig {
  ManualTime time;
  ManualDoorbells bells;
  GatedBackend device;
  ThreadDeviceWorker worker;  // after the device, before the engine
  AudioEngine audio{{.backend = &device,
                     .timers = &time,
                     .clock = &time,
                     .doorbells = &bells,
                     .worker = &worker}};

  // Waits, answering the doorbells or not, until `done`; false after a generous while.
  bool waitUntil(const std::function<bool()>& done, bool answer = true) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (answer) bells.answer();
    }
    return true;
  }
};

TEST(DeviceWorker, TheUiThreadGoesOnWhileDevicesOpenAndTakesThemWhenTheyAre) {
  Rig rig;
  auto graph = rig.audio.createOutputGraph();
  ASSERT_TRUE(graph) << "answered at once, while the opening hangs";
  auto gain = graph.value()->createGain().value();
  auto mic = rig.audio.openMicrophone(
      {.echoCancellation = false, .noiseSuppression = false, .autoGainControl = false});
  ASSERT_TRUE(mic);
  EXPECT_FALSE(rig.audio.outputLive());
  EXPECT_FALSE(mic.value()->live());
  rig.time.advance(500);
  rig.audio.checkDevices();
  EXPECT_NEAR(rig.audio.currentTime(), 0.5, 0.01) << "the clock kept time meanwhile";

  bool live = false;
  mic.value()->setOnLiveChange([&](bool now) { live = now; });
  const size_t rings = rig.bells.rings();
  rig.device.open();
  // Both opened (one ring each), not yet taken: the device renders silence and the
  // mixer's clock is the UI thread's alone.
  ASSERT_TRUE(rig.waitUntil([&] { return rig.bells.rings() >= rings + 2; }, false));
  std::vector<float> out(480, 1.0f);
  const double before = rig.audio.currentTime();
  rig.device.renderInto(out);
  EXPECT_EQ(rig.audio.currentTime(), before);
  EXPECT_EQ(out, std::vector<float>(480, 0.0f));

  ASSERT_TRUE(rig.waitUntil([&] { return rig.audio.outputLive() && live; }));
  rig.device.renderInto(out);
  EXPECT_GT(rig.audio.currentTime(), before);
}

TEST(DeviceWorker, AMicrophoneOpenedForAStreamThatHasStoppedIsClosedAgain) {
  Rig rig;
  auto mic = rig.audio.openMicrophone(
      {.echoCancellation = false, .noiseSuppression = false, .autoGainControl = false});
  ASSERT_TRUE(mic);
  mic.value()->stopTracks();
  const size_t rings = rig.bells.rings();
  rig.device.open();
  ASSERT_TRUE(rig.waitUntil([&] { return rig.bells.rings() > rings; }, false));
  rig.bells.answer();
  EXPECT_FALSE(rig.device.inputOpen());
  EXPECT_TRUE(rig.audio.openMicrophone({}).ok()) << "the input is free for the next one";
}

TEST(DeviceWorker, StoppingLeavesAStuckJobToItselfAndDropsTheJobsNotBegun) {
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    bool entered = false;
    bool left = false;
  };
  auto gate = std::make_shared<Gate>();  // outlives the worker: the stuck job still uses it
  auto later = std::make_shared<std::atomic<bool>>(false);
  {
    ThreadDeviceWorker worker;
    worker.post([gate] {
      std::unique_lock lock(gate->mutex);
      gate->entered = true;
      gate->changed.notify_all();
      gate->changed.wait(lock, [&] { return gate->open; });
      gate->left = true;
      gate->changed.notify_all();
    });
    worker.post([later] { *later = true; });
    {
      std::unique_lock lock(gate->mutex);
      gate->changed.wait(lock, [&] { return gate->entered; });
    }
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(worker.stop(std::chrono::milliseconds(50)));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    worker.post([later] { *later = true; });  // too late: nothing runs any more
  }
  // The worker has gone; its thread ends once the job it was left to ends.
  {
    std::unique_lock lock(gate->mutex);
    gate->open = true;
    gate->changed.notify_all();
    ASSERT_TRUE(gate->changed.wait_for(lock, std::chrono::seconds(10), [&] { return gate->left; }));
  }
  EXPECT_FALSE(*later) << "a job posted before or after the stop ran";

  ThreadDeviceWorker idle;
  EXPECT_TRUE(idle.stop(std::chrono::milliseconds(50))) << "nothing under way: the thread ends";
}

}  // namespace
}  // namespace kestrel::panel::engine
