#include "panel/audio/voice_player.h"

#include <cmath>

namespace kestrel::panel {

VoicePlayer::VoicePlayer(VoicePlayerOptions options)
    : opts_(std::move(options)), frameMs_(opts_.frameMs), jb_(opts_.jitter) {
  if (!opts_.codec) {
    ownCodec_ = std::make_unique<CodecLoader>(CodecLoaderOptions{.timers = opts_.timers});
    opts_.codec = ownCodec_.get();
  }
}

VoicePlayer::~VoicePlayer() {
  *alive_ = false;
  stop();
}

void VoicePlayer::start(Completion<bool> done) {
  const uint64_t generation = generation_;
  std::weak_ptr<bool> alive = alive_;
  if (!opts_.audio || !opts_.audio->hasOutput()) {
    opts_.timers->setTimeout(0, [done = std::move(done)] { done(false); });
    return;
  }
  opts_.codec->loadCodec([this, alive, generation, done = std::move(done)](auto codec) {
    if (alive.expired() || generation != generation_) return done(false);
    finishStart(std::move(codec), done);
  });
}

void VoicePlayer::finishStart(Result<CodecLibrary> codec, const Completion<bool>& done) {
  if (!codec) {
    if (opts_.onError) opts_.onError(codec.error());
    return done(false);
  }
  if (decoder_) return done(true);  // already started
  // A start whose decoder could not be made left its graph for stop() to release; a new start
  // makes its own.
  if (ctx_) ctx_->close();
  ctx_.reset();
  gain_.reset();

  auto graph = opts_.audio->createOutputGraph();
  if (!graph) return done(false);  // the output went away: as good as none
  auto gain = graph.value()->createGain();
  if (!gain) return done(fail(gain.error()));
  ctx_ = std::move(graph.value());
  gain_ = std::move(gain.value());
  gain_->gain().setValue(static_cast<float>(volume_));

  auto decoder = VoiceDecoder::create(codec.value());
  if (!decoder) return done(fail(decoder.error()));
  decoder_.emplace(std::move(decoder.value()));

  timer_ = opts_.timers->setInterval(frameMs_, [this] { tick(); });
  done(true);
}

void VoicePlayer::setVolume(double value) {
  volume_ = value > 0 ? std::min(value, 1.0) : 0.0;  // NaN falls to 0 too
  if (gain_) gain_->gain().setValue(static_cast<float>(volume_));
}

void VoicePlayer::push(uint32_t seq, std::vector<uint8_t> opus, std::optional<double> now) {
  jb_.push(seq, std::move(opus), now ? *now : opts_.clock->nowMs());
}

void VoicePlayer::beginTransmission() {
  jb_.reset();
  playhead_ = 0;
}

void VoicePlayer::endTransmission() {
  if (!decoder_) return jb_.reset();  // not playing: nothing would ever play the tail
  jb_.drain();
}

void VoicePlayer::stop() {
  ++generation_;
  if (timer_) opts_.timers->clear(*timer_);
  timer_.reset();
  if (decoder_) decoder_->destroy();
  decoder_.reset();
  if (ctx_) ctx_->close();
  ctx_.reset();
  gain_.reset();
}

void VoicePlayer::tick() {
  PopResult next = jb_.pop(opts_.clock->nowMs());
  if (next.kind == PopResult::Kind::Empty || !decoder_) return;
  auto samples =
      next.kind == PopResult::Kind::Loss ? decoder_->decodeLost() : decoder_->decode(next.payload);
  Result<void> rendered = samples ? render(samples.value()) : Result<void>(fail(samples.error()));
  if (!rendered && opts_.onError) opts_.onError(rendered.error());
}

Result<void> VoicePlayer::render(std::span<const int16_t> samples) {
  if (!ctx_ || !gain_ || samples.empty()) return {};
  std::vector<float> buffer(samples.size());
  int16ToFloat(samples, buffer);
  const double earliest = ctx_->currentTime() + frameMs_ / 1000.0;
  if (playhead_ < earliest) playhead_ = earliest;
  if (auto started = ctx_->startBuffer(*gain_, std::move(buffer), playhead_); !started) {
    return started;
  }
  playhead_ += static_cast<double>(samples.size()) / SAMPLE_RATE;
  return {};
}

}  // namespace kestrel::panel
