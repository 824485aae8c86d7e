// Test signals for the audio pipeline: tones as 16-bit frames, Opus packets of them, and
// ways to look at rendered output.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <utility>
#include <vector>

#include "panel/audio/opus_codec.h"

namespace kestrel::panel::testing {

// A continuous tone across `frames` 20 ms frames.
inline std::vector<std::vector<int16_t>> toneFrames(size_t frames, double hz = 440,
                                                    double amplitude = 16000) {
  std::vector<std::vector<int16_t>> out(frames, std::vector<int16_t>(FRAME_SAMPLES));
  size_t n = 0;
  for (auto& frame : out) {
    for (int16_t& s : frame) {
      s = static_cast<int16_t>(amplitude *
                               std::sin(2 * std::numbers::pi * hz * double(n++) / SAMPLE_RATE));
    }
  }
  return out;
}

inline std::vector<std::vector<uint8_t>> encodeFrames(
    const std::vector<std::vector<int16_t>>& frames) {
  auto encoder = VoiceEncoder::create(linkedOpus(), 24000);
  std::vector<std::vector<uint8_t>> packets;
  for (const auto& frame : frames) packets.push_back(encoder.value().encode(frame).value());
  return packets;
}

// Runs of at least `minLength` exact zeros in [from, to): (start, length).
inline std::vector<std::pair<size_t, size_t>> zeroRuns(std::span<const float> x, size_t from,
                                                       size_t to, size_t minLength) {
  std::vector<std::pair<size_t, size_t>> runs;
  size_t i = from;
  while (i < to) {
    if (x[i] != 0.0f) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < to && x[j] == 0.0f) ++j;
    if (j - i >= minLength) runs.emplace_back(i, j - i);
    i = j;
  }
  return runs;
}

inline double rms(std::span<const float> x) {
  double sum = 0;
  for (float v : x) sum += double(v) * v;
  return x.empty() ? 0.0 : std::sqrt(sum / double(x.size()));
}

}  // namespace kestrel::panel::testing
