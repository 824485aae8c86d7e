// Comparing what was said with what was heard by loudness: 5 ms windows are what survive the
// voice processing (which splits, filters and levels the band) and the codec, so tests match
// envelopes rather than samples.
#pragma once

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

namespace kestrel::panel::testing {

inline constexpr size_t kLoudnessWindow = 240;  // 5 ms at 48000 Hz

// Root mean square of each whole window of `x`.
inline std::vector<double> loudnessEnvelope(std::span<const float> x) {
  std::vector<double> e;
  for (size_t i = 0; i + kLoudnessWindow <= x.size(); i += kLoudnessWindow) {
    double sum = 0;
    for (size_t j = i; j < i + kLoudnessWindow; ++j) sum += double(x[j]) * x[j];
    e.push_back(std::sqrt(sum / kLoudnessWindow));
  }
  return e;
}

// Pearson correlation over the common length of `a` and `b`.
inline double pearson(std::span<const double> a, std::span<const double> b) {
  const size_t n = std::min(a.size(), b.size());
  double ma = 0, mb = 0;
  for (size_t i = 0; i < n; ++i) ma += a[i] / double(n), mb += b[i] / double(n);
  double xy = 0, xx = 0, yy = 0;
  for (size_t i = 0; i < n; ++i) {
    xy += (a[i] - ma) * (b[i] - mb);
    xx += (a[i] - ma) * (a[i] - ma);
    yy += (b[i] - mb) * (b[i] - mb);
  }
  return xy / std::sqrt(xx * yy + 1e-30);
}

}  // namespace kestrel::panel::testing
