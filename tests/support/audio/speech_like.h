// A deterministic stand-in for speech: a voiced sound whose pitch wanders between 100 and
// 220 Hz, with harmonics up to 4 kHz, a little breath noise, and syllables at about 4 Hz.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace kestrel::panel::testing {

inline std::vector<float> speechLike(size_t frames, float level = 0.3f, uint32_t seed = 7) {
  std::vector<float> out(frames);
  double phase = 0;
  uint32_t x = seed;
  for (size_t i = 0; i < frames; ++i) {
    const double t = double(i) / 48000.0;
    const double f0 = 160 + 60 * std::sin(2 * std::numbers::pi * 0.7 * t) +
                      20 * std::sin(2 * std::numbers::pi * 2.3 * t);
    phase += f0 / 48000.0;
    double voiced = 0;
    for (int k = 1; k * f0 < 4000; ++k) voiced += std::sin(2 * std::numbers::pi * k * phase) / k;
    x = x * 1664525u + 1013904223u;
    const double noise = double(x >> 8) / double(1 << 24) - 0.5;
    const double syllable = std::pow(std::sin(std::numbers::pi * 4.1 * t), 2.0);
    out[i] = static_cast<float>(level * syllable * (0.5 * voiced + 0.2 * noise));
  }
  return out;
}

}  // namespace kestrel::panel::testing
