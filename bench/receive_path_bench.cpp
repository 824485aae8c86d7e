// Cost of receiving voice, frame by frame: the jitter buffer's pop, the decode, the
// scheduling on the output graph and the mixer's render of those 20 ms, against a bare
// opus_decode of the same packets. Run under callgrind (scripts/bench does): each phase is
// collected on its own and dumped under its name, so one run gives both instruction counts.
#include <valgrind/callgrind.h>

#include <cstdio>

#include "panel/audio/voice_player.h"
#include "panel/engine/audio_engine.h"
#include "panel/engine/backends/virtual_backend.h"
#include "support/audio/speech_like.h"
#include "support/fakes/manual_time.h"

using namespace kestrel::panel;

namespace {

constexpr int kFrames = 500;

std::vector<std::vector<uint8_t>> speechPackets() {
  const std::vector<float> speech = testing::speechLike(size_t(kFrames) * FRAME_SAMPLES);
  auto encoder = VoiceEncoder::create(linkedOpus(), 24000).value();
  std::vector<std::vector<uint8_t>> packets;
  std::vector<int16_t> frame(FRAME_SAMPLES);
  for (int f = 0; f < kFrames; ++f) {
    for (int i = 0; i < FRAME_SAMPLES; ++i) {
      frame[size_t(i)] = static_cast<int16_t>(speech[size_t(f * FRAME_SAMPLES + i)] * 32767);
    }
    packets.push_back(encoder.encode(frame).value());
  }
  return packets;
}

}  // namespace

int main() {
  const auto packets = speechPackets();

  // Phase 1: opus_decode alone, into a buffer of the decoder's own size.
  int error = 0;
  OpusDecoder* decoder = opus_decoder_create(SAMPLE_RATE, 1, &error);
  std::vector<opus_int16> pcm(MAX_DECODE_SAMPLES);
  long decoded = 0;
  CALLGRIND_TOGGLE_COLLECT;
  for (const auto& p : packets) {
    decoded +=
        opus_decode(decoder, p.data(), opus_int32(p.size()), pcm.data(), MAX_DECODE_SAMPLES, 0);
  }
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_DUMP_STATS_AT("opus_decode");
  opus_decoder_destroy(decoder);

  // Phase 2: the receive path. Arrivals are not counted; each tick (pop, decode, schedule)
  // and the render of the 20 ms it scheduled are.
  testing::ManualTime time;
  engine::VirtualBackend device;
  engine::AudioEngine audio({.backend = &device});
  CodecLoader codec({.timers = &time});
  VoicePlayer player({.audio = &audio, .codec = &codec, .timers = &time, .clock = &time});
  bool started = false;
  player.start([&](kestrel::Result<bool> r) { started = r.ok() && r.value(); });
  time.runDue();
  std::vector<float> block(FRAME_SAMPLES);
  for (int f = 0; f < 3; ++f) player.push(uint32_t(f), packets[size_t(f)]);
  for (int f = 0; f < kFrames; ++f) {
    if (f + 3 < kFrames) player.push(uint32_t(f + 3), packets[size_t(f + 3)]);
    CALLGRIND_TOGGLE_COLLECT;
    time.advance(20);
    device.renderInto(block);
    CALLGRIND_TOGGLE_COLLECT;
  }
  CALLGRIND_DUMP_STATS_AT("receive_path");

  const JitterStats stats = player.jitterStats();
  std::printf("frames %d, decoded samples %ld, played %llu, concealed %llu, started %d\n", kFrames,
              decoded, static_cast<unsigned long long>(stats.played),
              static_cast<unsigned long long>(stats.concealed), started);
  return started ? 0 : 1;
}
