// The voice processing on its own, for choosing the webrtc-audio-processing of each release on
// figures (0.3 on Debian 12, 1.x on Debian 13; the build links the one it finds): its cost per
// 20 ms frame against a bare opus_encode of the same voice (callgrind phases, as the other cost
// benchmarks), how far it attenuates the speaker's echo, and the delay it adds to the voice.
#include <opus.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "panel/engine/capture/voice_processing.h"
#include "support/audio/speech_like.h"

using kestrel::panel::engine::VoiceProcessing;
using kestrel::panel::engine::VoiceProcessingSettings;

namespace {

constexpr size_t kBlock = VoiceProcessing::kBlockFrames;
constexpr size_t kRate = 48000;
constexpr int kFrames = 500;  // of 20 ms: 10 s

double energy(const std::vector<float>& x, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(x[i]) * x[i];
  return sum;
}

// Runs `mic` through a fresh processor, the speaker playing `far` (empty: silent) and its echo
// in `mic` arriving `delayMs` later. Collected for callgrind when `counted`.
std::vector<float> processAll(const VoiceProcessingSettings& settings, std::vector<float> mic,
                              const std::vector<float>& far, int delayMs, bool counted) {
  auto created = VoiceProcessing::create(settings);
  if (!created.ok()) {
    std::fprintf(stderr, "voice processing: %s\n", created.error().c_str());
    std::exit(1);
  }
  VoiceProcessing& processing = *created.value();
  for (size_t at = 0; at + kBlock <= mic.size(); at += kBlock) {
    if (counted) CALLGRIND_TOGGLE_COLLECT;
    if (!far.empty()) (void)processing.analyzeReverse(far.data() + at);
    (void)processing.process(mic.data() + at, delayMs);
    if (counted) CALLGRIND_TOGGLE_COLLECT;
  }
  return mic;
}

// The echo of far-end speech at half its level over `delayMs`, and what is left of it over the
// last four of twelve seconds (the cancellers need a few to converge), in dB.
double echoAttenuationDb(int delayMs) {
  const size_t n = 12 * kRate, delay = size_t(delayMs) * kRate / 1000;
  const std::vector<float> far = kestrel::panel::testing::speechLike(n, 0.3f, 11);
  std::vector<float> mic(n, 0.0f);
  for (size_t i = delay; i < n; ++i) mic[i] = 0.5f * far[i - delay];
  const std::vector<float> out = processAll({}, mic, far, delayMs, false);
  const size_t from = 8 * kRate, to = n - 2 * kBlock;
  return 10 * std::log10(energy(mic, from, to) / std::max(energy(out, from, to), 1e-12));
}

// The lag, in samples, at which the processed voice best matches what went in (no far end,
// every stage on): the delay the processing and its return to 48 kHz add to the voice.
size_t ownDelayFrames() {
  const std::vector<float> voice = kestrel::panel::testing::speechLike(4 * kRate);
  const std::vector<float> out = processAll({}, voice, {}, 0, false);
  size_t best = 0;
  double bestScore = -1;
  for (size_t lag = 0; lag < kRate / 20; ++lag) {
    double dot = 0, norm = 0;
    for (size_t i = 2 * kRate; i + lag < out.size(); ++i) {
      dot += double(voice[i]) * out[i + lag];
      norm += double(out[i + lag]) * out[i + lag];
    }
    const double score = dot / std::sqrt(std::max(norm, 1e-12));
    if (score > bestScore) bestScore = score, best = lag;
  }
  return best;
}

}  // namespace

int main() {
  const size_t samples = size_t(kFrames) * kRate / 50;
  const std::vector<float> voice = kestrel::panel::testing::speechLike(samples + kRate);

  // Phase 1: opus_encode alone, 16-bit frames of the same voice.
  int error = 0;
  OpusEncoder* encoder = opus_encoder_create(int(kRate), 1, OPUS_APPLICATION_VOIP, &error);
  opus_encoder_ctl(encoder, OPUS_SET_BITRATE(24000));
  std::vector<opus_int16> pcm(samples);
  for (size_t i = 0; i < samples; ++i) pcm[i] = opus_int16(voice[i] * 32767);
  std::vector<unsigned char> packet(4000);
  long bytes = 0;
  CALLGRIND_TOGGLE_COLLECT;
  for (int f = 0; f < kFrames; ++f) {
    bytes += opus_encode(encoder, pcm.data() + size_t(f) * (kRate / 50), int(kRate / 50),
                         packet.data(), int(packet.size()));
  }
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_DUMP_STATS_AT("opus_encode");
  opus_encoder_destroy(encoder);

  // Phase 2: every stage on, the far end playing and its echo in the microphone (the
  // canceller's whole work), over the same 10 s after a second of start-up uncounted.
  {
    const std::vector<float> far = kestrel::panel::testing::speechLike(samples + kRate, 0.3f, 11);
    std::vector<float> mic(voice);
    const size_t delay = 30 * kRate / 1000;
    for (size_t i = delay; i < mic.size(); ++i) mic[i] += 0.5f * far[i - delay];
    auto processing = VoiceProcessing::create({}).value();
    for (size_t at = 0; at + kBlock <= mic.size(); at += kBlock) {
      const bool counted = at >= kRate;
      if (counted) CALLGRIND_TOGGLE_COLLECT;
      (void)processing->analyzeReverse(far.data() + at);
      (void)processing->process(mic.data() + at, 30);
      if (counted) CALLGRIND_TOGGLE_COLLECT;
    }
    CALLGRIND_DUMP_STATS_AT("voice_processing");
  }

  const double short30 = echoAttenuationDb(30), long100 = echoAttenuationDb(100);
  const size_t delay = ownDelayFrames();
  std::printf("| webrtc-audio-processing %s | %.1f dB | %.1f dB | %zu samples (%.2f ms) |\n",
              KESTREL_WEBRTC_APM_VERSION, short30, long100, delay, double(delay) * 1000 / kRate);
  return bytes > 0 ? 0 : 1;
}
