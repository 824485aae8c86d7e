// The radio on a private sound server, connected to the development CAD server: its output
// device is taken away while it plays and comes back, its microphone goes and comes back,
// and the radio carries on each time without a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>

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

class SoundServerRadio : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(daemon_.error(), "");
    daemon_.makeDefault();
    ASSERT_TRUE(sim_.running());
    auto server = engine::PulseBackend::create();
    ASSERT_TRUE(server) << server.error();
    unit_ = std::make_unique<RadioUnit>(sim_.origin(), std::move(server.value()));
    unit_->start();
    ASSERT_TRUE(unit_->waitFor("idle", 15000)) << "the unit shows " << unit_->kind();
    auto listener = engine::PulseBackend::create();
    ASSERT_TRUE(listener);
    listenerServer_ = std::move(listener.value());
  }
  void TearDown() override { unit_.reset(); }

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
  ASSERT_TRUE(voiceReachesTheSink(10000));
  daemon_.removeSink();
  ASSERT_TRUE(kestrel::testing::waitFor([&] { return !unit_->audio().outputLive(); }, 5000));
  kestrel::testing::waitFor([] { return false; }, 1000);  // a second without a speaker
  daemon_.addSink();
  EXPECT_TRUE(voiceReachesTheSink(10000));
}

TEST_F(SoundServerRadio, ASoundServerThatHangsNeverHoldsUpTheRadioWhichPlaysAgainOnceItResumes) {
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
  daemon_.removeSource();
  EXPECT_TRUE(unit_->waitFor("nomic", 5000)) << "the unit shows " << unit_->kind();
  daemon_.addSource();
  EXPECT_TRUE(unit_->waitFor("idle", 10000)) << "the unit shows " << unit_->kind();
}

}  // namespace
}  // namespace kestrel::panel
