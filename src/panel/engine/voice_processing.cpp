#include "panel/engine/voice_processing.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include "panel/engine/audio_platform.h"

namespace kestrel::panel::engine {
namespace {

const webrtc::StreamConfig kMono48k(kSampleRate, 1);

}  // namespace

void VoiceProcessing::Deleter::operator()(webrtc::AudioProcessing* apm) const {
  delete apm;
}

VoiceProcessing::VoiceProcessing(std::unique_ptr<webrtc::AudioProcessing, Deleter> apm,
                                 bool echoCancellation)
    : apm_(std::move(apm)),
      echoCancellation_(echoCancellation),
      echoCancelling_(echoCancellation) {}

VoiceProcessing::~VoiceProcessing() = default;

Result<std::unique_ptr<VoiceProcessing>> VoiceProcessing::create(
    const VoiceProcessingSettings& settings) {
  webrtc::Config config;
  // Device latencies are estimates at best: let the canceller find the echo's delay itself
  // and give it the longer filter that tolerates a wrong estimate.
  config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
  config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
  // The experimental gain control steers an analog microphone level we do not have.
  config.Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(false));
  std::unique_ptr<webrtc::AudioProcessing, Deleter> apm(webrtc::AudioProcessing::Create(config));
  if (!apm) return fail("voice processing could not be created");

  webrtc::ProcessingConfig streams = {{kMono48k, kMono48k, kMono48k, kMono48k}};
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
      new VoiceProcessing(std::move(apm), settings.echoCancellation));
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
  float* out[] = {block};
  return apm_->ProcessStream(in, kMono48k, kMono48k, out) == webrtc::AudioProcessing::kNoError;
}

void VoiceProcessing::setEchoCancelling(bool on) {
  if (!echoCancellation_ || on == echoCancelling_) return;
  echoCancelling_ = on;
  // Enabling starts the canceller afresh: its filter adapts again from the next far end.
  (void)apm_->echo_cancellation()->Enable(on);
}

}  // namespace kestrel::panel::engine
