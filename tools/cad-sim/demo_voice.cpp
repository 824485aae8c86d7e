#include "demo_voice.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>

#include "panel/audio/opus_codec.h"

namespace kestrel::cadsim {
namespace {

constexpr int kVoiceSampleRate = panel::SAMPLE_RATE;
constexpr size_t kVoiceFrameSamples = panel::FRAME_SAMPLES;

struct Vowel {
  double f1, f2, f3;  // formant centres in Hz
};
constexpr Vowel kA{730, 1090, 2440};
constexpr Vowel kE{530, 1840, 2480};
constexpr Vowel kI{270, 2290, 3010};
constexpr Vowel kO{570, 840, 2410};
constexpr Vowel kU{300, 870, 2240};

struct Syllable {
  Vowel vowel;
  int ms;                     // voiced length
  double pitchFrom, pitchTo;  // Hz over the syllable
  double loudness;            // stressed syllables are louder
  bool burst;                 // a consonant-like noise burst before the vowel
  int pauseMs;                // silence after it
};

// Something with the rhythm of a short radio call: four words, stress and a falling end.
constexpr std::array kPhrase{
    Syllable{kU, 170, 135, 140, 0.8, true, 20},  Syllable{kI, 150, 140, 132, 0.6, false, 120},
    Syllable{kO, 220, 150, 128, 1.0, true, 160}, Syllable{kA, 160, 135, 138, 0.7, true, 30},
    Syllable{kE, 180, 138, 126, 0.9, false, 40}, Syllable{kI, 140, 128, 122, 0.6, true, 180},
    Syllable{kA, 230, 140, 118, 1.0, true, 40},  Syllable{kU, 200, 120, 100, 0.7, false, 0},
};

// A two-pole resonator: one formant.
class Resonator {
 public:
  void tune(double hz, double bandwidthHz) {
    const double r = std::exp(-std::numbers::pi * bandwidthHz / kVoiceSampleRate);
    a1_ = 2 * r * std::cos(2 * std::numbers::pi * hz / kVoiceSampleRate);
    a2_ = -r * r;
    gain_ = 1 - r;
  }
  double step(double x) {
    const double y = gain_ * x + a1_ * y1_ + a2_ * y2_;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  double a1_ = 0, a2_ = 0, gain_ = 0, y1_ = 0, y2_ = 0;
};

// Raised-cosine attack and release over a syllable of `length` samples.
double envelope(int i, int length) {
  const int attack = kVoiceSampleRate * 25 / 1000;
  const int release = kVoiceSampleRate * 45 / 1000;
  if (i < attack) return 0.5 - 0.5 * std::cos(std::numbers::pi * i / attack);
  if (i > length - release) {
    return 0.5 - 0.5 * std::cos(std::numbers::pi * (length - i) / release);
  }
  return 1.0;
}

}  // namespace

std::vector<int16_t> synthesizeDemoVoice(int frames) {
  const size_t total = static_cast<size_t>(std::max(frames, 0)) * kVoiceFrameSamples;
  std::vector<double> signal(total, 0.0);
  std::mt19937 random(7);  // fixed: the voice is the same on every run
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  std::array<Resonator, 3> formants;
  constexpr std::array kFormantGain{1.0, 0.6, 0.3};

  size_t at = kVoiceSampleRate / 10;  // a breath before the first word
  double phase = 0;
  for (const Syllable& s : kPhrase) {
    if (s.burst) {
      // A short hiss, high-passed by a first difference: a plosive or fricative onset.
      const int length = kVoiceSampleRate * 35 / 1000;
      double previous = 0;
      for (int i = 0; i < length && at < total; ++i, ++at) {
        const double n = noise(random);
        signal[at] += 0.25 * s.loudness * (n - previous) * envelope(i, length);
        previous = n;
      }
    }
    formants[0].tune(s.vowel.f1, 90);
    formants[1].tune(s.vowel.f2, 110);
    formants[2].tune(s.vowel.f3, 160);
    const int length = kVoiceSampleRate * s.ms / 1000;
    for (int i = 0; i < length && at < total; ++i, ++at) {
      const double progress = static_cast<double>(i) / length;
      const double vibrato = 1 + 0.01 * std::sin(2 * std::numbers::pi * 5.5 * i / kVoiceSampleRate);
      const double pitch = (s.pitchFrom + (s.pitchTo - s.pitchFrom) * progress) * vibrato;
      phase += pitch / kVoiceSampleRate;
      phase -= std::floor(phase);
      // Glottal source: a falling sawtooth with a little breath in it.
      const double source = (1 - 2 * phase) + 0.05 * noise(random);
      double voiced = 0;
      for (size_t f = 0; f < formants.size(); ++f)
        voiced += kFormantGain[f] * formants[f].step(source);
      signal[at] += s.loudness * envelope(i, length) * voiced;
    }
    at += static_cast<size_t>(kVoiceSampleRate) * s.pauseMs / 1000;
  }

  double peak = 0;
  for (double v : signal) peak = std::max(peak, std::abs(v));
  std::vector<int16_t> samples(total, 0);
  if (peak == 0) return samples;
  const double scale = 0.6 * 32767 / peak;  // about -4.4 dBFS at the loudest point
  for (size_t i = 0; i < total; ++i)
    samples[i] = static_cast<int16_t>(std::lround(signal[i] * scale));
  return samples;
}

Result<std::vector<OpusPacket>> encodeDemoVoice(std::span<const int16_t> samples) {
  auto encoder = panel::VoiceEncoder::create(panel::linkedOpus(), kVoiceBitrate);
  if (!encoder) return fail(encoder.error());
  std::vector<OpusPacket> packets;
  for (size_t at = 0; at + kVoiceFrameSamples <= samples.size(); at += kVoiceFrameSamples) {
    auto packet = encoder.value().encode(samples.subspan(at, kVoiceFrameSamples));
    if (!packet) return fail(packet.error());
    packets.push_back(std::move(packet).value());
  }
  return packets;
}

}  // namespace kestrel::cadsim
