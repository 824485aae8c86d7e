#include "panel/audio/voice_player.h"

#include <cmath>

namespace kestrel::panel {
namespace {

// Ticks in a row with nothing held that end an over whose "tx_end" never came (the link
// dropped): a second, well past the jitter buffer's own windows.
constexpr int kIdleTicksToStop = 50;

// A frame after the first is taken out this long before the moment it must be scheduled by
// (one lead ahead of the clock): the UI thread may wake that much late without leaving a gap.
// It comes off the jitter buffer's margin for late frames, so it is kept small.
constexpr double kWakeMarginMs = 5;

}  // namespace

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

  if (jb_.stats().buffered > 0) planWake();  // frames came before the output was ready
  done(true);
}

void VoicePlayer::planWake() {
  cancelWake();
  if (!decoder_ || !ctx_) return;
  double delayMs = 0;
  if (jb_.started()) {
    delayMs = (due_ - ctx_->timeNow()) * 1000.0;
  } else if (jb_.draining()) {
    delayMs = 0;  // an ended over's tail plays at once
  } else if (auto at = jb_.playoutAt()) {
    delayMs = *at - opts_.clock->nowMs();
  } else {
    return;  // nothing held
  }
  timer_ = opts_.timers->setTimeout(std::max(0.0, delayMs), [this] {
    timer_.reset();
    tick();
  });
}

void VoicePlayer::cancelWake() {
  if (timer_) opts_.timers->clear(*timer_);
  timer_.reset();
}

void VoicePlayer::setVolume(double value) {
  volume_ = value > 0 ? std::min(value, 1.0) : 0.0;  // NaN falls to 0 too
  if (gain_) gain_->gain().setValue(static_cast<float>(volume_));
}

void VoicePlayer::push(uint32_t seq, std::vector<uint8_t> opus, std::optional<double> now) {
  jb_.push(seq, std::move(opus), now ? *now : opts_.clock->nowMs());
  idleTicks_ = 0;
  // A wake already set stays right: a run's playout time and its pace do not move.
  if (!timer_) planWake();
}

void VoicePlayer::beginTransmission() {
  jb_.reset();
  playhead_ = 0;
  cancelWake();  // the first frame that arrives sets the next
}

void VoicePlayer::endTransmission() {
  if (!decoder_) return jb_.reset();         // not playing: nothing would ever play the tail
  jb_.drain();                               // the ticks play the tail out, then stop
  if (!jb_.draining()) return cancelWake();  // there was no tail
  if (!timer_ || !jb_.started()) planWake();
}

void VoicePlayer::stop() {
  ++generation_;
  cancelWake();
  if (decoder_) decoder_->destroy();
  decoder_.reset();
  if (ctx_) ctx_->close();
  ctx_.reset();
  gain_.reset();
}

void VoicePlayer::tick() {
  if (!decoder_ || !ctx_) return;
  const bool tail = jb_.draining();
  const bool first = !jb_.started();
  PopResult next = jb_.pop(opts_.clock->nowMs());
  if (next.kind == PopResult::Kind::Empty) {
    if (tail && !jb_.draining()) return;    // the over's tail has played out
    if (!jb_.started()) return planWake();  // woke before the playout time
    // Dry: the awaited frame is late. Keep the pace, unless nothing came for a second (an
    // over whose end never came).
    if (jb_.stats().buffered == 0 && ++idleTicks_ >= kIdleTicksToStop) return;
    due_ += frameMs_ / 1000.0;
    return planWake();
  }
  idleTicks_ = 0;
  if (first) due_ = ctx_->timeNow();
  auto samples =
      next.kind == PopResult::Kind::Loss ? decoder_->decodeLost() : decoder_->decode(next.payload);
  Result<void> rendered = samples ? render(samples.value()) : Result<void>(fail(samples.error()));
  if (!rendered) {
    // The frame's place stays silent; the frames after it keep theirs.
    takeSlot(FRAME_SAMPLES);
    if (opts_.onError) opts_.onError(rendered.error());
  }
  due_ = playhead_ - (frameMs_ + kWakeMarginMs) / 1000.0;
  planWake();
}

double VoicePlayer::takeSlot(size_t samples) {
  const double earliest = ctx_->timeNow() + frameMs_ / 1000.0;
  if (playhead_ < earliest) playhead_ = earliest;
  const double start = playhead_;
  playhead_ += static_cast<double>(samples) / SAMPLE_RATE;
  return start;
}

Result<void> VoicePlayer::render(std::span<const int16_t> samples) {
  if (!ctx_ || !gain_ || samples.empty()) return {};
  std::vector<float> buffer(samples.size());
  int16ToFloat(samples, buffer);
  const double before = playhead_;
  const double start = takeSlot(samples.size());
  if (auto started = ctx_->startBuffer(*gain_, std::move(buffer), start); !started) {
    playhead_ = before;
    return started;
  }
  return {};
}

}  // namespace kestrel::panel
