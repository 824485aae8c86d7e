// Cost of transmitting voice, frame by frame: the microphone's voice processing (echo
// cancellation with its far-end analysis, noise suppression, gain control), the framing on
// the audio thread, and the encode on the UI thread, against a bare opus_encode of the same
// audio; once as the radio transmits (its cue, then a silent speaker) and once with the far
// end playing throughout. Run under callgrind (scripts/bench does): each phase is collected on
// its own and dumped under its name, so one run gives every instruction count.
#include <valgrind/callgrind.h>

#include <cstdio>

#include "panel/audio/mic_capture.h"
#include "panel/audio/sound_cues.h"
#include "panel/engine/audio_engine.h"
#include "panel/engine/backends/virtual_backend.h"
#include "support/audio/speech_like.h"
#include "support/fakes/manual_time.h"

using namespace kestrel::panel;

namespace {
constexpr int kFrames = 500;
}

int main() {
  const std::vector<float> speech = testing::speechLike(size_t(kFrames + 50) * FRAME_SAMPLES);

  // Phase 1: opus_encode alone, from the same samples as 16-bit frames.
  int error = 0;
  OpusEncoder* encoder = opus_encoder_create(SAMPLE_RATE, 1, OPUS_APPLICATION_VOIP, &error);
  opus_encoder_ctl(encoder, OPUS_SET_BITRATE(24000));
  std::vector<opus_int16> pcm(size_t(kFrames) * FRAME_SAMPLES);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = opus_int16(speech[i] * 32767);
  std::vector<unsigned char> packet(MAX_PACKET_BYTES);
  long bytes = 0;
  CALLGRIND_TOGGLE_COLLECT;
  for (int f = 0; f < kFrames; ++f) {
    bytes += opus_encode(encoder, pcm.data() + size_t(f) * FRAME_SAMPLES, FRAME_SAMPLES,
                         packet.data(), MAX_PACKET_BYTES);
  }
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_DUMP_STATS_AT("opus_encode");
  opus_encoder_destroy(encoder);

  // Phases 2 and 3: the capture path with the gate open, after a second of start-up. The
  // output renders between frames, uncounted, so the echo canceller has its far end to analyse,
  // which is counted. Phase 2 is a transmission as the radio makes one: the transmission cue
  // plays as the gate opens, then the speaker is silent (the unit holds the floor) while the
  // user speaks. Phase 3 has the far end play speech throughout, as if both ends talked.
  int sent = 0;
  bool started = true;
  auto capturePath = [&](const char* phase, bool farEndThroughout) {
    testing::ManualTime time;
    engine::VirtualBackend device;
    engine::AudioEngine audio({.backend = &device});
    CodecLoader codec({.timers = &time});
    SoundCues cues({.audio = &audio});
    MicCapture capture({.onFrame = [&](uint32_t, std::vector<uint8_t>) { ++sent; },
                        .audio = &audio,
                        .codec = &codec,
                        .timers = &time,
                        .collectMs = 20});
    bool ok = false;
    capture.start(std::nullopt,
                  [&](kestrel::Result<CaptureStatus> r) { ok = r.ok() && r.value().supported; });
    time.runDue();
    started &= ok;
    auto graph = audio.createOutputGraph().value();
    auto gain = graph->createGain().value();
    if (farEndThroughout) {
      (void)graph->startBuffer(*gain, testing::speechLike(speech.size(), 0.3f, 11), 0);
    }
    capture.setTransmitting(true);
    std::vector<float> out(FRAME_SAMPLES);
    const std::span<const float> input(speech);
    for (int f = 0; f < kFrames + 50; ++f) {
      if (f == 50) cues.playTransmissionCue();
      device.renderInto(out);
      const bool counted = f >= 50;  // past the processing's start-up
      if (counted) CALLGRIND_TOGGLE_COLLECT;
      device.deliverInput(input.subspan(size_t(f) * FRAME_SAMPLES, FRAME_SAMPLES));
      time.advance(20);
      if (counted) CALLGRIND_TOGGLE_COLLECT;
    }
    CALLGRIND_DUMP_STATS_AT(phase);
    capture.stop();
  };
  capturePath("capture_path", false);
  capturePath("capture_path_far_end", true);

  std::printf("frames %d, encoded bytes %ld, capture frames sent %d (two runs), started %d\n",
              kFrames, bytes, sent, started);
  return started ? 0 : 1;
}
