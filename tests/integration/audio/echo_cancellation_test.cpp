// The microphone path with the real voice processing on a virtual device whose input hears
// its own output, as a microphone hears the speaker beside it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>

#include "panel/engine/audio_engine.h"
#include "panel/engine/backends/virtual_backend.h"
#include "panel/engine/capture/voice_processing.h"
#include "support/audio/speech_like.h"

namespace kestrel::panel::engine {
namespace {

class Collector : public CaptureProcessor {
 public:
  explicit Collector(size_t capacity) { samples.reserve(capacity); }
  void process(std::span<const float> channel) override {
    samples.insert(samples.end(), channel.begin(), channel.end());
  }
  std::vector<float> samples;
};

double energy(const std::vector<float>& x, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < std::min(to, x.size()); ++i) sum += double(x[i]) * x[i];
  return sum;
}

// Plays far-end speech for `seconds` and returns the echo's attenuation in dB over the last
// four seconds (the canceller needs a few to converge). With `pause`, the speaker is silent
// from 3 to 6 s: long enough for the canceller to rest, and to adapt again after.
double echoAttenuationDb(const MicConstraints& constraints, size_t delayFrames,
                         bool pause = false) {
  constexpr size_t kSeconds = 12;
  constexpr float kEchoGain = 0.5f;
  VirtualBackend device({.loopbackGain = kEchoGain, .loopbackDelayFrames = delayFrames});
  AudioEngine audio({.backend = &device});
  auto graph = audio.createOutputGraph().value();
  auto gain = graph->createGain().value();
  std::vector<float> far = testing::speechLike(kSeconds * 48000);
  if (pause) std::fill(far.begin() + 3 * 48000, far.begin() + 6 * 48000, 0.0f);
  EXPECT_TRUE(graph->startBuffer(*gain, far, 0));

  auto collector = std::make_shared<Collector>(kSeconds * 48000);
  auto mic = audio.openMicrophone(constraints).value();
  EXPECT_EQ(mic->echoCancellation(), constraints.echoCancellation);
  auto capture = audio.createCaptureGraph().value();
  auto node = capture->createProcessorNode(collector).value();
  auto source = capture->createSource(*mic).value();
  EXPECT_TRUE(source->connect(*node));
  for (size_t i = 0; i < kSeconds * 100; ++i) device.step(480);

  const size_t from = (kSeconds - 4) * 48000, to = kSeconds * 48000 - 960;
  double echo = 0;  // what reached the microphone
  for (size_t i = from; i < to; ++i) {
    const double s = i >= delayFrames ? kEchoGain * far[i - delayFrames] : 0.0;
    echo += s * s;
  }
  return 10 * std::log10(echo / std::max(energy(collector->samples, from, to), 1e-12));
}

TEST(EchoCancellation, StronglyAttenuatesTheOutputHeardByTheMicrophone) {
  const MicConstraints all{};  // what the microphone asks for: cancellation, suppression, gain
  const MicConstraints echoOnly{.noiseSuppression = false, .autoGainControl = false};
  const MicConstraints none{
      .echoCancellation = false, .noiseSuppression = false, .autoGainControl = false};
  // Echo paths of 30 ms (a laptop's speaker and microphone) and 100 ms (a USB headset on a
  // busy sound server).
  const double unprocessed = echoAttenuationDb(none, 1440);
  const double cancelled = echoAttenuationDb(echoOnly, 1440);
  const double full = echoAttenuationDb(all, 1440);
  const double longerPath = echoAttenuationDb(all, 4800);
  const double afterPause = echoAttenuationDb(all, 1440, true);
  std::printf(
      "echo attenuation over 30 ms: none %.1f dB, cancellation only %.1f dB, all on "
      "%.1f dB; over 100 ms, all on %.1f dB; over 30 ms after a pause, all on %.1f dB\n",
      unprocessed, cancelled, full, longerPath, afterPause);
  EXPECT_NEAR(unprocessed, 0, 0.5) << "the path itself leaves the echo alone";
  EXPECT_GT(cancelled, 20);
  EXPECT_GT(full, 30);
  EXPECT_GT(longerPath, 30);
  EXPECT_GT(afterPause, 30) << "the canceller that rested through the pause adapts again";
}

// Power of `x` at `hz` (Goertzel), per sample.
double powerAt(std::span<const float> x, double hz) {
  const double k = 2 * std::cos(2 * std::numbers::pi * hz / 48000);
  double s1 = 0, s2 = 0;
  for (float v : x) {
    const double s0 = v + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return (s1 * s1 + s2 * s2 - k * s1 * s2) / double(x.size() * x.size());
}

TEST(VoiceProcessing, KeepsTheVoiceBandAtItsLevel) {
  // Echo cancellation alone, with nothing played: what the microphone hears must come out as
  // it went in, from the voice's fundamentals to its sibilants (the processing runs at a lower
  // rate than the device and is brought back to it).
  for (const double hz : {300.0, 1000.0, 3500.0, 8500.0, 12000.0}) {
    auto processing =
        VoiceProcessing::create({.noiseSuppression = false, .autoGainControl = false});
    ASSERT_TRUE(processing.ok());
    std::vector<float> in(48000), out;
    for (size_t i = 0; i < in.size(); ++i) {
      in[i] = 0.1f * static_cast<float>(std::sin(2 * std::numbers::pi * hz * double(i) / 48000));
    }
    for (size_t at = 0; at < in.size(); at += VoiceProcessing::kBlockFrames) {
      std::vector<float> block(in.begin() + std::ptrdiff_t(at),
                               in.begin() + std::ptrdiff_t(at + VoiceProcessing::kBlockFrames));
      ASSERT_TRUE(processing.value()->process(block.data(), 0));
      out.insert(out.end(), block.begin(), block.end());
    }
    ASSERT_EQ(out.size(), in.size()) << "every block comes back whole";
    const auto lastHalf = [](const std::vector<float>& x) {
      return std::span<const float>(x).subspan(x.size() / 2);
    };
    const double gainDb = 10 * std::log10(powerAt(lastHalf(out), hz) / powerAt(lastHalf(in), hz));
    EXPECT_NEAR(gainDb, 0, 1.5) << hz << " Hz";
  }
}

}  // namespace
}  // namespace kestrel::panel::engine
