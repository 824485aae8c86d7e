// The sound-server backend against a private PulseAudio daemon with a null sink and source:
// what it lists, a tone played to the sink and heard back on its monitor, devices that go
// away and come back, and a server that stops answering.
#include "panel/engine/backends/pulse_backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <numbers>
#include <sstream>
#include <thread>

#include "panel/engine/backends/default_backend.h"
#include "support/audio/pulse_daemon.h"

namespace kestrel::panel::engine {
namespace {

using kestrel::testing::PulseDaemon;

bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class Tone : public RenderSink {
 public:
  void render(float* out, size_t frames) override {
    for (size_t i = 0; i < frames; ++i, ++n_) {
      out[i] = 0.5f * static_cast<float>(
                          std::sin(2 * std::numbers::pi * 1000.0 * double(n_) / kSampleRate));
    }
    rendered_ += frames;
  }
  size_t rendered() const { return rendered_.load(); }

 private:
  uint64_t n_ = 0;
  std::atomic<size_t> rendered_{0};
};

// Keeps the first second it hears, in storage made before the stream starts.
class Recorder : public CaptureSink {
 public:
  void capture(const float* in, size_t frames) override {
    const size_t at = count_.load(std::memory_order_relaxed);
    const size_t n = std::min(frames, samples_.size() - at);
    std::copy_n(in, n, samples_.begin() + static_cast<std::ptrdiff_t>(at));
    count_.store(at + n, std::memory_order_release);
  }
  size_t count() const { return count_.load(std::memory_order_acquire); }
  const std::vector<float>& samples() const { return samples_; }

 private:
  std::vector<float> samples_ = std::vector<float>(kSampleRate);
  std::atomic<size_t> count_{0};
};

struct CountingHook {
  std::atomic<int> events{0};
  void attach(AudioBackend& backend) {
    backend.setEventHook([this] { events.fetch_add(1); });
  }
};

class PulseBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(daemon.error(), "");
    daemon.makeDefault();
    auto made = PulseBackend::create();
    ASSERT_TRUE(made) << made.error();
    backend = std::move(made.value());
  }

  PulseDaemon daemon;
  std::unique_ptr<PulseBackend> backend;
};

TEST_F(PulseBackendTest, ListsTheSinkAndTheSourceByTheirServerNamesButNoMonitors) {
  auto ids = [](const std::vector<DeviceInfo>& devices) {
    std::vector<std::string> out;
    for (const auto& d : devices) out.push_back(d.deviceId);
    return out;
  };
  EXPECT_EQ(ids(backend->outputs()), std::vector<std::string>{PulseDaemon::kSink});
  EXPECT_EQ(ids(backend->inputs()), std::vector<std::string>{PulseDaemon::kSource});
  EXPECT_FALSE(backend->inputs().front().label.empty());
}

TEST_F(PulseBackendTest, ATonePlayedToTheSinkIsHeardOnItsMonitor) {
  Recorder heard;
  auto input = backend->openInput(std::string(PulseDaemon::kSink) + ".monitor", heard);
  ASSERT_TRUE(input) << input.error();
  Tone tone;
  auto output = backend->openOutput("", tone);
  ASSERT_TRUE(output) << output.error();
  EXPECT_GT(output.value()->latencySeconds(), 0.0);
  EXPECT_LE(output.value()->latencySeconds(), 0.05);
  ASSERT_TRUE(waitUntil([&] { return heard.count() == heard.samples().size(); }));

  // The last half second: a 1 kHz tone at half scale, through the server's conversions.
  const auto& s = heard.samples();
  double energy = 0;
  size_t crossings = 0;
  for (size_t i = s.size() / 2; i < s.size(); ++i) {
    energy += double(s[i]) * s[i];
    if (i > s.size() / 2 && (s[i - 1] < 0) != (s[i] < 0)) ++crossings;
  }
  const double rms = std::sqrt(energy / double(s.size() / 2));
  EXPECT_NEAR(rms, 0.5 / std::sqrt(2.0), 0.03);
  EXPECT_NEAR(double(crossings), 1000.0, 10.0);  // two crossings a cycle, half a second
}

TEST_F(PulseBackendTest, AStreamWhoseDeviceGoesFailsAndTheDeviceCanBeOpenedAgainWhenItReturns) {
  CountingHook hook;
  hook.attach(*backend);
  Tone tone;
  Recorder heard;
  auto output = backend->openOutput("", tone);
  auto input = backend->openInput("", heard);
  ASSERT_TRUE(output && input);
  ASSERT_TRUE(waitUntil([&] { return tone.rendered() > 0 && heard.count() > 0; }));

  daemon.removeSink();
  daemon.removeSource();
  ASSERT_TRUE(waitUntil([&] { return output.value()->failed() && input.value()->failed(); }));
  EXPECT_GT(hook.events.load(), 0);
  EXPECT_TRUE(backend->outputs().empty());
  EXPECT_EQ(backend->openOutput("", tone).error(), "no audio output");
  EXPECT_EQ(backend->openInput(PulseDaemon::kSource, heard).error(),
            "audio input device not found");

  const int before = hook.events.load();
  output.value().reset();
  input.value().reset();
  daemon.addSink();
  daemon.addSource();
  ASSERT_TRUE(waitUntil([&] { return hook.events.load() > before; }));
  Tone again;
  auto reopened = backend->openOutput("", again);
  ASSERT_TRUE(reopened) << reopened.error();
  EXPECT_TRUE(waitUntil([&] { return again.rendered() > 0; }));
  EXPECT_TRUE(backend->openInput(PulseDaemon::kSource, heard));
}

TEST_F(PulseBackendTest, WithoutAMicrophoneTheDefaultInputIsNoneRatherThanASinkMonitor) {
  daemon.removeSource();  // the server makes the sink's monitor its default source
  Recorder heard;
  EXPECT_EQ(backend->openInput("", heard).error(), "no audio input");
  EXPECT_TRUE(backend->inputs().empty());
}

// Runs `call` on a thread of its own; its result, or none when it has not returned within
// `seconds` (the call is then left to finish on its own).
template <class Call>
auto withinSeconds(int seconds, Call call) -> std::optional<decltype(call())> {
  auto result = std::make_shared<std::promise<decltype(call())>>();
  auto future = result->get_future();
  std::thread([result, call] { result->set_value(call()); }).detach();
  if (future.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) return {};
  return future.get();
}

TEST_F(PulseBackendTest, UnderAServerThatHangsEveryCallGivesUpByItsDeadlineAndWorksWhenItResumes) {
  Tone tone;
  auto playing = backend->openOutput("", tone);
  ASSERT_TRUE(playing);
  daemon.pause();
  Recorder heard;
  auto outputs = withinSeconds(5, [&] { return backend->outputs().size(); });
  auto output = withinSeconds(5, [&] { return backend->openOutput("", tone).error(); });
  auto input = withinSeconds(5, [&] { return backend->openInput("", heard).error(); });
  ASSERT_TRUE(outputs && output && input) << "a call waited on the stopped server for good";
  EXPECT_EQ(*outputs, 0u);
  EXPECT_EQ(*output, "sound server: no answer");
  EXPECT_EQ(*input, "sound server: no answer");

  daemon.resume();
  EXPECT_EQ(backend->outputs().size(), 1u);
  Tone again;
  auto reopened = backend->openOutput("", again);
  ASSERT_TRUE(reopened) << reopened.error();
  EXPECT_TRUE(waitUntil([&] { return again.rendered() > 0; }));
}

// The server asks itself whether a recording it moved went to a monitor; the stream may be
// gone by the time the answer comes.
TEST_F(PulseBackendTest, ARecordingMovedAndDroppedBeforeTheServerAnswersIsForgottenSafely) {
  for (int round = 0; round < 20; ++round) {
    Recorder heard;
    auto input = backend->openInput(PulseDaemon::kSource, heard);
    ASSERT_TRUE(input) << input.error();
    std::istringstream outputs(daemon.pactl("list short source-outputs"));
    std::string index;
    outputs >> index;
    ASSERT_FALSE(index.empty());
    daemon.pactl("move-source-output " + index + " " + PulseDaemon::kSink + ".monitor");
    daemon.pause();  // the answer waits while the stream goes
    std::this_thread::sleep_for(std::chrono::milliseconds(round % 4 * 5));
    input.value().reset();
    daemon.resume();
  }
  EXPECT_EQ(backend->inputs().size(), 1u);
}

// Stopped before the program starts: it took our connection but answers nothing. Going round
// it to PortAudio would reach it again through its ALSA plugin, which waits on it for good.
TEST_F(PulseBackendTest, AServerThatDoesNotAnswerAtStartIsStillChosenAndConnectsWhenItDoes) {
  daemon.pause();
  auto chosen = withinSeconds(5, [] { return openDefaultBackend({.virtualFallback = false}); });
  ASSERT_TRUE(chosen) << "the choice waited on the stopped server for good";
  auto* server = dynamic_cast<PulseBackend*>(chosen->get());
  ASSERT_NE(server, nullptr) << "the program went round its sound server";
  EXPECT_FALSE(server->answering());
  CountingHook hook;
  hook.attach(*server);
  Tone tone;
  EXPECT_EQ(server->openOutput("", tone).error(), "sound server: no answer");

  daemon.resume();
  EXPECT_TRUE(waitUntil([&] { return hook.events > 0; })) << "its answer was not announced";
  EXPECT_TRUE(server->answering());
  auto output = server->openOutput("", tone);
  ASSERT_TRUE(output) << output.error();
  EXPECT_TRUE(waitUntil([&] { return tone.rendered() > 0; }));
}

TEST(PulseBackendWithoutServer, FailsAtOnceAndTheProgramFallsBackToOtherDevices) {
  setenv("PULSE_SERVER", "unix:/nonexistent/kestrel-no-pulse", 1);
  EXPECT_FALSE(PulseBackend::create());
  auto fallback = openDefaultBackend();
  ASSERT_NE(fallback, nullptr);
  EXPECT_EQ(dynamic_cast<PulseBackend*>(fallback.get()), nullptr);
}

}  // namespace
}  // namespace kestrel::panel::engine
