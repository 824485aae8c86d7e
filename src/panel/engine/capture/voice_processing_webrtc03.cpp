// Voice processing on webrtc-audio-processing 0.3 (Debian 12): the echo canceller of its
// desktop flavour, told to find the echo's delay itself, and one interface per stage.
#include <speex/speex_resampler.h>
#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include "panel/engine/audio_platform.h"
#include "panel/engine/capture/voice_processing.h"

namespace kestrel::panel::engine {
namespace {

// The processing runs at the rate the stream comes out of it (it resamples the 48000 Hz
// microphone down itself). At 32000 Hz it splits the voice in two bands, at a sixth of the cost
// of the three it needs at 48000 Hz.
constexpr int kProcessingRate = 32000;
constexpr size_t kProcessedFrames = kProcessingRate / 100;
const webrtc::StreamConfig kMono48k(kSampleRate, 1);
const webrtc::StreamConfig kMonoProcessed(kProcessingRate, 1);
// libspeexdsp's quality 2 (32 taps) keeps the voice flat to 12 kHz as quality 3 (48 taps) does
// (-0.34 dB at 12 kHz with either; -6.7 dB at 14 kHz instead of -5.5) for two thirds of the work.
constexpr int kUpsamplerQuality = 2;

}  // namespace

void VoiceProcessing::Deleter::operator()(webrtc::AudioProcessing* apm) const {
  delete apm;
}

void VoiceProcessing::Deleter::operator()(SpeexResamplerState_* resampler) const {
  speex_resampler_destroy(resampler);
}

VoiceProcessing::VoiceProcessing(Apm apm, Resampler upsampler, bool echoCancellation)
    : apm_(std::move(apm)),
      upsampler_(std::move(upsampler)),
      echoCancellation_(echoCancellation),
      echoCancelling_(echoCancellation) {}

VoiceProcessing::~VoiceProcessing() = default;

Result<std::unique_ptr<VoiceProcessing>> VoiceProcessing::create(
    const VoiceProcessingSettings& settings) {
  webrtc::Config config;
  // Device latencies are estimates at best: let the canceller find the echo's delay itself.
  // Once it has, its filter only has to span the echo's tail, not the whole delay: the
  // standard filter (48 ms) covers a headset's or a desk speaker's, and the extended one
  // (128 ms) cost more than half of the voice processing (its FFTs per partition) while
  // cancelling no more (measured by the echo test over 30 ms and 100 ms paths).
  config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
  config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(false));
  // The experimental gain control steers an analog microphone level we do not have.
  config.Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(false));
  Apm apm(webrtc::AudioProcessing::Create(config));
  if (!apm) return fail("voice processing could not be created");
  int error = 0;
  Resampler upsampler(
      speex_resampler_init(1, kProcessingRate, kSampleRate, kUpsamplerQuality, &error));
  if (!upsampler || error != RESAMPLER_ERR_SUCCESS) {
    return fail("voice processing could not create its resampler");
  }

  webrtc::ProcessingConfig streams = {{kMono48k, kMonoProcessed, kMono48k, kMono48k}};
  if (apm->Initialize(streams) != webrtc::AudioProcessing::kNoError) {
    return fail("voice processing refused 48000 Hz mono");
  }
  const bool any =
      settings.echoCancellation || settings.noiseSuppression || settings.autoGainControl;
  bool ok = apm->high_pass_filter()->Enable(any) == 0;
  ok &= apm->echo_cancellation()->enable_drift_compensation(false) == 0;
  ok &= apm->echo_cancellation()->Enable(settings.echoCancellation) == 0;
  ok &= apm->noise_suppression()->set_level(webrtc::NoiseSuppression::kHigh) == 0;
  ok &= apm->noise_suppression()->Enable(settings.noiseSuppression) == 0;
  ok &= apm->gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital) == 0;
  ok &= apm->gain_control()->Enable(settings.autoGainControl) == 0;
  if (!ok) return fail("voice processing refused its settings");
  return std::unique_ptr<VoiceProcessing>(
      new VoiceProcessing(std::move(apm), std::move(upsampler), settings.echoCancellation));
}

bool VoiceProcessing::analyzeReverse(const float* block) {
  const float* channels[] = {block};
  float out[kBlockFrames];
  float* outChannels[] = {out};
  return apm_->ProcessReverseStream(channels, kMono48k, kMono48k, outChannels) ==
         webrtc::AudioProcessing::kNoError;
}

bool VoiceProcessing::process(float* block, int delayMs) {
  // Required on every block while echo cancellation runs; harmless otherwise.
  apm_->set_stream_delay_ms(delayMs);
  const float* in[] = {block};
  float processed[kProcessedFrames];
  float* out[] = {processed};
  if (apm_->ProcessStream(in, kMono48k, kMonoProcessed, out) != webrtc::AudioProcessing::kNoError) {
    return false;
  }
  spx_uint32_t taken = kProcessedFrames;
  spx_uint32_t made = kBlockFrames;
  return speex_resampler_process_float(upsampler_.get(), 0, processed, &taken, block, &made) ==
             RESAMPLER_ERR_SUCCESS &&
         taken == kProcessedFrames && made == kBlockFrames;
}

void VoiceProcessing::setEchoCancelling(bool on) {
  if (!echoCancellation_ || on == echoCancelling_) return;
  echoCancelling_ = on;
  // Enabling starts the canceller afresh: its filter adapts again from the next far end.
  (void)apm_->echo_cancellation()->Enable(on);
}

}  // namespace kestrel::panel::engine
