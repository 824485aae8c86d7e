// The radio on a private sound server, connected to the development CAD server: its output
// device is taken away while it plays and comes back, its microphone goes and comes back,
// and the radio carries on each time without a restart. A server that hangs, at start or
// while a microphone is chosen, costs the radio its sound until it answers, never its loop.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "panel/engine/backends/default_backend.h"
#include "panel/engine/backends/pulse_backend.h"
#include "support/audio/pulse_daemon.h"
#include "support/program/cad_sim_process.h"
#include "support/program/radio_unit.h"

namespace kestrel::panel {
namespace {

using kestrel::testing::PulseDaemon;
using testing::RadioUnit;

// Listens to the null sink's monitor, as a second client of the server, and counts the
// samples it hears above a whisper.
class SinkListener : public engine::CaptureSink {
 public:
  explicit SinkListener(engine::AudioBackend& server)
      : stream_(server.openInput(std::string(PulseDaemon::kSink) + ".monitor", *this)) {}
  bool listening() const { return bool(stream_); }
  void capture(const float* in, size_t frames) override {
    size_t loud = 0;
    for (size_t i = 0; i < frames; ++i) loud += std::fabs(in[i]) > 0.01f;
    heard_ += loud;
  }
  size_t heard() const { return heard_.load(); }

 private:
  Result<std::unique_ptr<engine::DeviceStream>> stream_;
  std::atomic<size_t> heard_{0};
};

// The longest time the UI thread's loop went without turning, as a timer that asks to run
// every 2 ms sees it.
class LoopGaps {
 public:
  LoopGaps() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      longestMs_ = std::max(longestMs_, static_cast<double>(since_.restart()));
    });
    since_.start();
    timer_.start(2);
  }
  double longestMs() const { return longestMs_; }

 private:
  QTimer timer_;
  QElapsedTimer since_;
  double longestMs_ = 0;
};

// A gap a user sees as the radio freezing. Drawing a frame takes a few milliseconds and a
// loaded machine adds some tens; a UI thread that waits on a stopped server waits seconds
// (its 2 s deadline, twice for a microphone), so the bound is far from both.
constexpr double kFreezeMs = 100;

class SoundServerRadio : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(daemon_.error(), "");
    daemon_.makeDefault();
    ASSERT_TRUE(sim_.running());
    auto listener = engine::PulseBackend::create();
    ASSERT_TRUE(listener) << listener.error();
    listenerServer_ = std::move(listener.value());
  }
  void TearDown() override {
    daemon_.resume();  // whatever the test left stopped
    unit_.reset();
  }

  // The unit on the devices the program chooses (the server, here), switched on.
  void startRadio() {
    unit_ = std::make_unique<RadioUnit>(
        sim_.origin(), [] { return engine::openDefaultBackend({.virtualFallback = false}); });
    unit_->start();
  }
  void startRadioAndWaitIdle() {
    startRadio();
    ASSERT_TRUE(unit_->waitFor("idle", 15000)) << "the unit shows " << unit_->kind();
  }

  // The names of the sources the server records from for its clients.
  std::vector<std::string> recordedSources() const {
    std::map<std::string, std::string> names;  // by index
    std::istringstream sources(daemon_.pactl("list short sources"));
    for (std::string line; std::getline(sources, line);) {
      std::istringstream fields(line);
      std::string index, name;
      fields >> index >> name;
      names[index] = name;
    }
    std::vector<std::string> recorded;
    std::istringstream outputs(daemon_.pactl("list short source-outputs"));
    for (std::string line; std::getline(outputs, line);) {
      std::istringstream fields(line);
      std::string index, source;
      fields >> index >> source;
      recorded.push_back(names[source]);
    }
    return recorded;
  }

  // Whether the demo unit's voice reaches the sink within `ms`.
  bool voiceReachesTheSink(int ms) {
    SinkListener listener(*listenerServer_);
    if (!listener.listening()) return false;
    return kestrel::testing::waitFor([&] { return listener.heard() > 4800; }, ms);
  }

  PulseDaemon daemon_;
  // A demo unit talks for three seconds every four.
  kestrel::testing::CadSimProcess sim_{{"--auto-approve", "--demo-talker", "DEMO-9:4"}};
  std::unique_ptr<RadioUnit> unit_;
  std::unique_ptr<engine::AudioBackend> listenerServer_;
};

TEST_F(SoundServerRadio, ReceivedVoicePlaysAgainAfterTheOutputDeviceGoesAndComesBack) {
  startRadioAndWaitIdle();
  ASSERT_TRUE(voiceReachesTheSink(10000));
  daemon_.removeSink();
  ASSERT_TRUE(kestrel::testing::waitFor([&] { return !unit_->audio().outputLive(); }, 5000));
  kestrel::testing::waitFor([] { return false; }, 1000);  // a second without a speaker
  daemon_.addSink();
  EXPECT_TRUE(voiceReachesTheSink(10000));
}

TEST_F(SoundServerRadio, ASoundServerThatHangsNeverHoldsUpTheRadioWhichPlaysAgainOnceItResumes) {
  startRadioAndWaitIdle();
  ASSERT_TRUE(voiceReachesTheSink(10000));
  daemon_.pause();
  // The demo unit goes on talking: its voice finds the output stalled, and the engine drops
  // it and opens another against a server that does not answer, again and again.
  double longest = 0;
  double last = RadioUnit::nowMs();
  kestrel::testing::waitFor(
      [&] {
        const double now = RadioUnit::nowMs();
        longest = std::max(longest, now - last);
        last = now;
        return false;
      },
      8000);
  EXPECT_FALSE(unit_->audio().outputLive());
  EXPECT_LT(longest, 1000) << "the UI thread waited on the sound server";
  daemon_.resume();
  EXPECT_TRUE(voiceReachesTheSink(15000));
}

TEST_F(SoundServerRadio, AMicrophoneThatGoesShowsReceiveOnlyUntilItComesBack) {
  startRadioAndWaitIdle();
  daemon_.removeSource();
  EXPECT_TRUE(unit_->waitFor("nomic", 5000)) << "the unit shows " << unit_->kind();
  daemon_.addSource();
  EXPECT_TRUE(unit_->waitFor("idle", 10000)) << "the unit shows " << unit_->kind();
}

TEST_F(SoundServerRadio, AServerStoppedAtStartCostsTheRadioItsSoundUntilItAnswersNeverItsLoop) {
  daemon_.pause();
  startRadio();
  LoopGaps gaps;
  // Paired, linked and tuned, receive-only: no microphone answers, and nothing plays.
  EXPECT_TRUE(unit_->waitFor("nomic", 15000)) << "the unit shows " << unit_->kind();
  kestrel::testing::runLoopFor(3000);  // past the server's first deadline, into the back-off
  EXPECT_FALSE(unit_->controller().view().micLive);
  EXPECT_FALSE(unit_->audio().outputLive());
  EXPECT_LT(gaps.longestMs(), kFreezeMs) << "the UI thread waited on the sound server";
  daemon_.resume();
  EXPECT_TRUE(unit_->waitFor("idle", 15000)) << "the unit shows " << unit_->kind();
  EXPECT_TRUE(voiceReachesTheSink(15000));
}

TEST_F(SoundServerRadio, AMicrophoneChosenFromTheMenuWhileTheServerHangsNeverHoldsUpTheLoop) {
  const std::string second = "kestrel_test_mic2";
  ASSERT_FALSE(daemon_.pactl("load-module module-null-source source_name=" + second).empty());
  daemon_.pactl(std::string("set-default-source ") + PulseDaemon::kSource);
  startRadioAndWaitIdle();
  RadioController& radio = unit_->controller();
  radio.onMenuToggle();
  radio.onNavDown();  // the device row
  const std::vector<engine::DeviceInfo> inputs = unit_->audio().listInputs();
  ASSERT_EQ(inputs.size(), 2u);
  ASSERT_EQ(inputs[1].deviceId, second);  // the next one from the default
  ASSERT_EQ(recordedSources(), std::vector<std::string>{PulseDaemon::kSource});

  daemon_.pause();
  LoopGaps gaps;
  radio.onNavRight();
  radio.onNavSelect();
  kestrel::testing::runLoopFor(5000);  // longer than opening it could have waited on the server
  EXPECT_LT(gaps.longestMs(), kFreezeMs) << "the UI thread waited on the sound server";
  EXPECT_FALSE(unit_->controller().view().micLive) << "the chosen one cannot have opened yet";

  daemon_.resume();
  EXPECT_TRUE(unit_->waitFor("idle", 15000)) << "the unit shows " << unit_->kind();
  EXPECT_TRUE(kestrel::testing::waitFor([&] {
    return recordedSources() == std::vector<std::string>{second};
  })) << "it records from "
      << ::testing::PrintToString(recordedSources());
}

}  // namespace
}  // namespace kestrel::panel
