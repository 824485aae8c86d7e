// Microphone capture end to end on the virtual input device: the engine's voice processing,
// the audio-thread framing, the gate, the encoder; the packets decoded back by a decoder of
// our own made straight from libopus.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <opus.h>

#include <cmath>
#include <cstdio>
#include <map>

#include "panel/audio/mic_capture.h"
#include "panel/engine/audio_engine.h"
#include "panel/engine/backends/virtual_backend.h"
#include "support/audio/loudness.h"
#include "support/audio/speech_like.h"
#include "support/fakes/manual_time.h"

namespace kestrel::panel {
namespace {

std::vector<float> decodeAll(const std::vector<std::vector<uint8_t>>& packets) {
  int error = 0;
  OpusDecoder* decoder = opus_decoder_create(48000, 1, &error);
  std::vector<float> out;
  std::vector<float> pcm(5760);
  for (const auto& p : packets) {
    const int n = opus_decode_float(decoder, p.data(), opus_int32(p.size()), pcm.data(), 5760, 0);
    out.insert(out.end(), pcm.begin(), pcm.begin() + std::max(n, 0));
  }
  opus_decoder_destroy(decoder);
  return out;
}

double rms(const std::vector<float>& x, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(x[i]) * x[i];
  return std::sqrt(sum / double(to - from));
}

std::vector<double> envelope(const std::vector<float>& x, size_t from, size_t length) {
  return testing::loudnessEnvelope(std::span(x).subspan(from, length));
}

// The best correlation of the envelope of `got` (from `from`, `length` samples) with that of
// `ref` starting `offset` samples earlier in the input, over processing and codec delays up
// to 50 ms.
double bestEnvelopeCorrelation(const std::vector<float>& got, const std::vector<float>& ref,
                               size_t from, size_t length, size_t offset) {
  const std::vector<double> g = envelope(got, from, length);
  double best = -1;
  for (size_t delay = 0; delay <= 2400; delay += 24) {
    best = std::max(best, testing::pearson(g, envelope(ref, offset + from - delay, length)));
  }
  return best;
}

TEST(CaptureEncode, CapturedSpeechComesBackNumberedAndTheGateNeverLeaks) {
  testing::ManualTime time;
  engine::VirtualBackend device;
  engine::AudioEngine audio({.backend = &device});
  CodecLoader codec({.timers = &time});
  std::map<int, std::vector<std::pair<uint32_t, std::vector<uint8_t>>>> transmissions;
  int current = 0;
  std::vector<std::string> errors;
  MicCapture capture({.onFrame =
                          [&](uint32_t seq, std::vector<uint8_t> packet) {
                            transmissions[current].emplace_back(seq, std::move(packet));
                          },
                      .onError = [&](const std::string& e) { errors.push_back(e); },
                      .audio = &audio,
                      .codec = &codec,
                      .timers = &time});
  std::optional<CaptureStatus> status;
  capture.start(std::nullopt, [&](Result<CaptureStatus> r) { status = r.value(); });
  time.runDue();
  ASSERT_TRUE(status && status->supported) << (status ? status->detail : "no answer");
  EXPECT_EQ(status->echoCancellation, true);

  // The microphone hears speech throughout, except 150 ms of silence from 2.3 s.
  std::vector<float> input = testing::speechLike(48000 * 4);
  std::fill(input.begin() + 2300 * 48, input.begin() + 2450 * 48, 0.0f);
  device.queueInput(input);
  auto runTo = [&](int ms) {
    while (time.nowMs() < ms) {
      device.step(480);
      time.advance(10);
    }
  };

  runTo(500);  // the processing settles with the gate closed
  current = 1;
  capture.setTransmitting(true);  // takes effect at input sample 500 ms (24000)
  runTo(2000);
  capture.setTransmitting(false);
  runTo(2360);
  current = 2;
  // 60 ms into the silence, past what the voice processing delays and rings on.
  capture.setTransmitting(true);
  runTo(3500);
  capture.stop();

  EXPECT_THAT(errors, ::testing::IsEmpty());
  EXPECT_TRUE(transmissions[0].empty()) << "nothing leaves while the gate is closed";
  for (int t : {1, 2}) {
    ASSERT_FALSE(transmissions[t].empty());
    for (size_t i = 0; i < transmissions[t].size(); ++i) {
      ASSERT_EQ(transmissions[t][i].first, i) << "transmission " << t;
    }
  }
  EXPECT_NEAR(double(transmissions[1].size()), 75, 1);  // 1.5 s

  std::vector<std::vector<uint8_t>> first, second;
  for (auto& [seq, p] : transmissions[1]) first.push_back(p);
  for (auto& [seq, p] : transmissions[2]) second.push_back(p);
  const std::vector<float> one = decodeAll(first);
  const std::vector<float> two = decodeAll(second);

  // The first transmission is the speech from 500 ms on, cleaned and coded.
  const double match = bestEnvelopeCorrelation(one, input, 9600, 48000, 24000);
  std::printf("correlation of the decoded capture's envelope with the input's: %.3f\n", match);
  EXPECT_GT(match, 0.85);

  // The second opens in silence: its frame 0 holds nothing of the speech before.
  const double speech = rms(one, 9600, 9600 + 24000);
  const double frameZero = rms(two, 0, 960);
  std::printf("second transmission, frame 0: %.1f dB below the speech\n",
              20 * std::log10(speech / std::max(frameZero, 1e-9)));
  EXPECT_LT(frameZero, speech * 0.01);
  EXPECT_GT(rms(two, 4800, two.size()), speech * 0.1) << "and the speech after it comes through";
}

}  // namespace
}  // namespace kestrel::panel
