// Voice processing on webrtc-audio-processing 1.x (Debian 13 and later): its newer echo
// canceller (AEC3) finds the echo's delay itself and is configured through one Config record.
#include <modules/audio_processing/include/audio_processing.h>
#include <speex/speex_resampler.h>

#include "panel/engine/audio_platform.h"
#include "panel/engine/capture/voice_processing.h"

namespace kestrel::panel::engine {
namespace {

// The processing runs at the rate the stream comes out of it (it resamples the 48000 Hz
// microphone down itself). At 32000 Hz it splits the voice in two bands instead of three.
constexpr int kProcessingRate = 32000;
constexpr size_t kProcessedFrames = kProcessingRate / 100;
const webrtc::StreamConfig kMono48k(kSampleRate, 1);
const webrtc::StreamConfig kMonoProcessed(kProcessingRate, 1);
// libspeexdsp's quality 2 (32 taps) keeps the voice flat to 12 kHz for two thirds of the work of
// quality 3.
constexpr int kUpsamplerQuality = 2;

}  // namespace

void VoiceProcessing::Deleter::operator()(webrtc::AudioProcessing* apm) const {
  // The builder hands over an instance nobody else counts a reference to.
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
  webrtc::AudioProcessing::Config config;
  const bool any =
      settings.echoCancellation || settings.noiseSuppression || settings.autoGainControl;
  config.pipeline.maximum_internal_processing_rate = kProcessingRate;
  config.high_pass_filter.enabled = any;
  // The desktop canceller, not the lighter one made for phones.
  config.echo_canceller.enabled = settings.echoCancellation;
  config.echo_canceller.mobile_mode = false;
  config.noise_suppression.enabled = settings.noiseSuppression;
  config.noise_suppression.level = webrtc::AudioProcessing::Config::NoiseSuppression::kHigh;
  // Digital gain only: the analog controller steers a microphone level we do not have.
  config.gain_controller1.enabled = settings.autoGainControl;
  config.gain_controller1.mode = webrtc::AudioProcessing::Config::GainController1::kAdaptiveDigital;
  config.gain_controller1.analog_gain_controller.enabled = false;
  // On by default here, and it allocates on every block it analyses, on the audio thread; its
  // echo likelihood is a statistic nothing reads.
  config.residual_echo_detector.enabled = false;

  Apm apm(webrtc::AudioProcessingBuilder().Create());
  if (!apm) return fail("voice processing could not be created");
  apm->ApplyConfig(config);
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
  // A hint only: this canceller estimates the echo's delay from the signals.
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
  // This library switches its canceller only by applying a new configuration, which builds a new
  // canceller (allocating, under the library's locks): not on the audio thread. Resting here
  // means the far end goes unanalysed (the input path stops feeding it); the canceller keeps its
  // filter and, with no far end, removes nothing.
  if (!echoCancellation_) return;
  echoCancelling_ = on;
}

}  // namespace kestrel::panel::engine
