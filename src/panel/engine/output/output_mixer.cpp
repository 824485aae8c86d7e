/*
 * Mixes buffers, oscillators and clips into a mono output block, steered from the UI thread
 * without locks. A UI call picks a free slot and pushes a command; render() applies the waiting
 * commands, mixes chunk by chunk, publishes the clock and retires finished nodes. Their notices
 * travel back through a second ring, and collect() returns the slots to the free lists. The UI
 * side owns the sample memory while the audio side reads it through raw pointers, so memory and
 * slot are given up only once the notice has arrived.
 */
#include "panel/engine/output/output_mixer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestrel::panel::engine {
namespace {

constexpr size_t kCommandCapacity = 4096;
// One notice at most is outstanding per slot, so this never fills.
constexpr size_t kNoticeCapacity = kMaxGains + kMaxBuffers + kMaxOscillators + kMaxClips + 8;

// For a count of 4 this gives 3, 2, 1, 0, and back() is 0. Low slots first keep the ranges scanned
// per chunk short.
std::vector<uint16_t> allSlots(size_t count) {
  std::vector<uint16_t> slots(count);
  // Handed out from the back: lowest slots first.
  for (size_t i = 0; i < count; ++i) slots[i] = static_cast<uint16_t>(count - 1 - i);
  return slots;
}

// dst[i] += src[i] * scale, in runs of a fixed 8 that the compiler turns into vector
// instructions at -O2 (a buffer's samples never alias the mix).
void addScaled(float* __restrict dst, const float* __restrict src, size_t n, float scale) {
  constexpr size_t kRun = 8;
  size_t i = 0;
  for (; i + kRun <= n; i += kRun) {
    for (size_t j = 0; j < kRun; ++j) dst[i + j] += src[i + j] * scale;
  }
  // The tail: 20 samples make two runs of 8 and leave 4 for here.
  for (; i < n; ++i) dst[i] += src[i] * scale;
}

// Rounds to the nearest frame, so a time worked out from a frame number lands on that frame again
// despite floating-point error; 0.01 s is frame 480.
int64_t toFrame(double seconds) {
  return std::llround(seconds * kSampleRate);
}

// Band-limits the square wave's steps, so a beep does not alias into a hiss.
double polyBlep(double t, double dt) {
  // t is the phase in cycles and dt the phase step per sample, so the correction touches just the
  // sample on either side of a step. It runs from -1 at t = 0 to 0 at t = dt, and from 0 at 1 - dt
  // up towards 1 at the wrap. A square's 1.0 at phase 0 thus becomes 0, the middle of its jump.
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

}  // namespace

OutputMixer::OutputMixer(SpscRing<float>* reverse)
    : commands_(kCommandCapacity),
      notices_(kNoticeCapacity),
      reverse_(reverse),
      freeGains_(allSlots(kMaxGains)),
      freeBuffers_(allSlots(kMaxBuffers)),
      freeOscillators_(allSlots(kMaxOscillators)),
      freeClips_(allSlots(kMaxClips)) {}

// ---------------------------------------------------------------- UI thread

Result<void> OutputMixer::send(const MixerCommand& command) {
  // Fails at once instead of waiting. Callers that take a slot therefore remove it from the free
  // list after the push has succeeded.
  if (!commands_.push(command)) return fail("audio command queue is full");
  return {};
}

Result<uint16_t> OutputMixer::addGain(uint32_t graph, float value) {
  // Comes before the free list is looked at, so slots whose notices are waiting count as free.
  collect();
  if (freeGains_.empty()) return fail("too many gain stages");
  const uint16_t slot = freeGains_.back();
  MixerCommand c{.op = MixerCommand::Op::AddGain, .slot = slot, .graph = graph, .value = value};
  if (auto sent = send(c); !sent) return fail(sent.error());
  // Popped this late so that a failed send leaves the slot available.
  freeGains_.pop_back();
  return slot;
}

void OutputMixer::gainNow(uint16_t gain, float value) {
  collect();
  sendOrDrop({.op = MixerCommand::Op::GainNow, .slot = gain, .value = value});
}

// The event time keeps its fraction of a frame, unlike the starts of buffers and oscillators,
// which toFrame() rounds.
void OutputMixer::gainEvent(uint16_t gain, ParamTimeline::Kind kind, float value, double time) {
  collect();
  sendOrDrop({.op = MixerCommand::Op::GainEvent,
              .kind = kind,
              .slot = gain,
              .value = value,
              .frame = time * kSampleRate});
}

// The slot does not return to the free list here; that waits for the GainFreed notice, since
// sources may still be feeding the gain.
void OutputMixer::releaseGain(uint16_t gain) {
  sendOrDrop({.op = MixerCommand::Op::ReleaseGain, .slot = gain});
}

Result<void> OutputMixer::addBuffer(uint32_t graph, uint16_t gain, std::vector<float> samples,
                                    double when) {
  collect();
  // Nothing to play counts as success and takes no slot.
  if (samples.empty()) return {};
  if (freeBuffers_.empty()) return fail("too many audio buffers queued");
  const uint16_t slot = freeBuffers_.back();
  MixerCommand c{.op = MixerCommand::Op::AddBuffer,
                 .slot = slot,
                 .gain = gain,
                 .graph = graph,
                 .frame = static_cast<double>(toFrame(when)),
                 .data = samples.data(),
                 .length = samples.size()};
  if (auto sent = send(c); !sent) return sent;
  freeBuffers_.pop_back();
  // The command already carries samples.data(), and the audio thread may be reading it by now.
  // Moving the vector hands over its heap block unchanged, so the pointer holds; a copy here would
  // leave it dangling.
  bufferStore_[slot] = std::move(samples);
  touched();
  return {};
}

Result<uint16_t> OutputMixer::addOscillator(uint32_t graph, uint16_t gain, Waveform waveform,
                                            float hz) {
  collect();
  if (freeOscillators_.empty()) return fail("too many oscillators");
  const uint16_t slot = freeOscillators_.back();
  MixerCommand c{.op = MixerCommand::Op::AddOscillator,
                 .waveform = waveform,
                 .slot = slot,
                 .gain = gain,
                 .graph = graph,
                 .value = hz};
  if (auto sent = send(c); !sent) return fail(sent.error());
  freeOscillators_.pop_back();
  return slot;
}

void OutputMixer::frequencyNow(uint16_t oscillator, float hz) {
  collect();
  sendOrDrop({.op = MixerCommand::Op::FrequencyNow, .slot = oscillator, .value = hz});
}

void OutputMixer::frequencyEvent(uint16_t oscillator, ParamTimeline::Kind kind, float hz,
                                 double time) {
  collect();
  sendOrDrop({.op = MixerCommand::Op::FrequencyEvent,
              .kind = kind,
              .slot = oscillator,
              .value = hz,
              .frame = time * kSampleRate});
}

Result<void> OutputMixer::startOscillator(uint16_t oscillator, double time) {
  collect();
  auto sent = send({.op = MixerCommand::Op::StartOscillator,
                    .slot = oscillator,
                    .frame = static_cast<double>(toFrame(time))});
  if (sent) touched();
  return sent;
}

Result<void> OutputMixer::stopOscillator(uint16_t oscillator, double time) {
  collect();
  return send({.op = MixerCommand::Op::StopOscillator,
               .slot = oscillator,
               .frame = static_cast<double>(toFrame(time))});
}

void OutputMixer::releaseOscillator(uint16_t oscillator) {
  sendOrDrop({.op = MixerCommand::Op::ReleaseOscillator, .slot = oscillator});
}

Result<uint16_t> OutputMixer::addClip(std::shared_ptr<const std::vector<float>> pcm) {
  collect();
  if (!pcm) return fail("no clip data");
  if (freeClips_.empty()) return fail("too many clip players");
  const uint16_t slot = freeClips_.back();
  MixerCommand c{
      .op = MixerCommand::Op::AddClip, .slot = slot, .data = pcm->data(), .length = pcm->size()};
  if (auto sent = send(c); !sent) return fail(sent.error());
  freeClips_.pop_back();
  // Keeps the samples alive for the audio thread's raw pointer, even if the other owners let go,
  // until ClipRemoved is collected.
  clipStore_[slot] = std::move(pcm);
  return slot;
}

Result<void> OutputMixer::playClip(uint16_t clip) {
  collect();
  auto sent = send({.op = MixerCommand::Op::PlayClip, .slot = clip});
  if (sent) touched();
  return sent;
}

void OutputMixer::pauseClip(uint16_t clip) {
  collect();
  sendOrDrop({.op = MixerCommand::Op::PauseClip, .slot = clip});
}

void OutputMixer::seekClip(uint16_t clip, size_t frame) {
  collect();
  sendOrDrop({.op = MixerCommand::Op::SeekClip, .slot = clip, .length = frame});
}

void OutputMixer::clipVolume(uint16_t clip, float volume) {
  collect();
  sendOrDrop({.op = MixerCommand::Op::ClipVolume, .slot = clip, .value = volume});
}

void OutputMixer::clipMuted(uint16_t clip, bool muted) {
  collect();
  sendOrDrop({.op = MixerCommand::Op::ClipMuted, .flag = muted, .slot = clip});
}

void OutputMixer::removeClip(uint16_t clip) {
  sendOrDrop({.op = MixerCommand::Op::RemoveClip, .slot = clip});
}

void OutputMixer::closeGraph(uint32_t graph) {
  collect();
  sendOrDrop({.op = MixerCommand::Op::CloseGraph, .graph = graph});
}

// The UI thread's end of the notice ring. Sample memory is freed here, so the audio thread never
// has to do it.
void OutputMixer::collect() {
  MixerNotice notice;
  while (notices_.pop(notice)) {
    switch (notice.op) {
      case MixerNotice::Op::BufferDone:
        // Assigning an empty vector gives the memory back; clear() would keep the capacity.
        bufferStore_[notice.slot] = std::vector<float>();
        freeBuffers_.push_back(notice.slot);
        break;
      case MixerNotice::Op::GainFreed:
        freeGains_.push_back(notice.slot);
        break;
      case MixerNotice::Op::OscillatorFreed:
        freeOscillators_.push_back(notice.slot);
        break;
      case MixerNotice::Op::ClipRemoved:
        clipStore_[notice.slot].reset();
        freeClips_.push_back(notice.slot);
        break;
    }
  }
}

// ---------------------------------------------------------------- audio thread

double OutputMixer::timeNow() const {
  // Without a clock, time advances in whole rendered blocks.
  if (!clock_) return currentTime();
  // Reads the three stamp values as one set: an odd count, or a count that changed meanwhile,
  // means render() was publishing, and the read starts over.
  for (;;) {
    const uint32_t seq = stampSeq_.load(std::memory_order_acquire);
    if (seq & 1) continue;  // being published: a few stores
    // Acquire loads: the second read of the count cannot come before them.
    const int64_t frames = framesRendered_.load(std::memory_order_acquire);
    const double at = renderedAtMs_.load(std::memory_order_acquire);
    const int64_t block = lastBlock_.load(std::memory_order_acquire);
    if (stampSeq_.load(std::memory_order_relaxed) != seq) continue;
    // Time since the last render began, limited to that block's length so a late callback cannot
    // push the estimate ahead. After a block of 480 frames, 5 ms gives 240 frames, while 30 ms
    // would give 1440 and is held at 480.
    const double since =
        std::clamp((clock_->nowMs() - at) * kSampleRate / 1000.0, 0.0, static_cast<double>(block));
    return (static_cast<double>(frames) + since) / kSampleRate;
  }
}

void OutputMixer::render(float* out, size_t frames) {
  // Taken on entry, so the time spent mixing does not shift the stamp.
  const double startedAt = clock_ ? clock_->nowMs() : 0.0;
  const auto block = static_cast<int64_t>(frames);
  int64_t first = framesRendered_.load(std::memory_order_relaxed);
  MixerCommand command;
  while (commands_.pop(command)) apply(command, first);
  // Commands were applied once, before this loop, so they take effect from the block's first frame
  // even when it is split into chunks.
  while (frames > 0) {
    const size_t n = std::min(frames, kChunk);
    renderChunk(out, n, first);
    if (reverse_) reverse_->write(out, n);
    first += static_cast<int64_t>(n);
    out += n;
    frames -= n;
  }
  const uint32_t seq = stampSeq_.load(std::memory_order_relaxed);
  // Odd while the values change, even again afterwards: 10 becomes 11, then 12.
  stampSeq_.store(seq + 1, std::memory_order_relaxed);
  // Release stores: a reader that sees any of them sees the odd count before it.
  renderedAtMs_.store(startedAt, std::memory_order_release);
  lastBlock_.store(block, std::memory_order_release);
  framesRendered_.store(first, std::memory_order_release);
  stampSeq_.store(seq + 2, std::memory_order_release);
  // Runs after the mixing, so a source that ended in this block is retired in the same call.
  noteQuiet(finishNodes(), first);
}

// Tracks how long nothing has sounded. quietSince_ is -1 while there is sound and otherwise the
// frame at which quiet was first seen; the hook runs inside render(), once per quiet spell, when
// quietFrames_ have passed.
void OutputMixer::noteQuiet(bool sounding, int64_t now) {
  if (sounding) {
    quietSince_.store(-1, std::memory_order_release);
    quietAnnounced_ = false;
    return;
  }
  int64_t since = quietSince_.load(std::memory_order_relaxed);
  if (since < 0) {
    since = now;
    quietSince_.store(since, std::memory_order_release);
  }
  if (!quietAnnounced_ && quietHook_ && now - since >= quietFrames_) {
    quietAnnounced_ = true;
    quietHook_();
  }
}

// Runs within render(), before any mixing. Add commands overwrite the whole node, so nothing of
// the slot's previous user survives.
void OutputMixer::apply(const MixerCommand& c, int64_t now) {
  const double nowFrame = static_cast<double>(now);
  switch (c.op) {
    case MixerCommand::Op::AddGain: {
      GainNode& g = gains_[c.slot];
      g = GainNode{.active = true, .graph = c.graph};
      g.param.setNow(c.value, nowFrame);
      break;
    }
    case MixerCommand::Op::GainNow:
      gains_[c.slot].param.setNow(c.value, nowFrame);
      break;
    case MixerCommand::Op::GainEvent:
      gains_[c.slot].param.insert(c.kind, c.value, c.frame, nowFrame);
      break;
    case MixerCommand::Op::ReleaseGain:
      // Just a mark; finishNodes() frees the gain once refs is down to 0.
      gains_[c.slot].released = true;
      break;
    case MixerCommand::Op::AddBuffer:
      buffers_[c.slot] = BufferNode{.active = true,
                                    .graph = c.graph,
                                    .gain = c.gain,
                                    .data = c.data,
                                    .length = c.length,
                                    .start = static_cast<int64_t>(c.frame)};
      // One past the highest slot in use, which bounds the scans: slot 5 makes it at least 6.
      buffersTop_ = std::max(buffersTop_, size_t(c.slot) + 1);
      // Keeps the gain from being freed while this source needs it; finishNodes() takes the count
      // back.
      ++gains_[c.gain].refs;
      break;
    case MixerCommand::Op::AddOscillator: {
      OscillatorNode& o = oscillators_[c.slot];
      o = OscillatorNode{.active = true, .graph = c.graph, .gain = c.gain, .waveform = c.waveform};
      o.frequency.setNow(c.value, nowFrame);
      oscillatorsTop_ = std::max(oscillatorsTop_, size_t(c.slot) + 1);
      ++gains_[c.gain].refs;
      break;
    }
    case MixerCommand::Op::FrequencyNow:
      oscillators_[c.slot].frequency.setNow(c.value, nowFrame);
      break;
    case MixerCommand::Op::FrequencyEvent:
      oscillators_[c.slot].frequency.insert(c.kind, c.value, c.frame, nowFrame);
      break;
    case MixerCommand::Op::StartOscillator:
      oscillators_[c.slot].start = static_cast<int64_t>(c.frame);
      break;
    case MixerCommand::Op::StopOscillator:
      oscillators_[c.slot].stop = static_cast<int64_t>(c.frame);
      break;
    case MixerCommand::Op::ReleaseOscillator: {
      OscillatorNode& o = oscillators_[c.slot];
      o.released = true;
      // Never started: it would never end by itself.
      if (o.start == INT64_MAX) o.finished = true;
      break;
    }
    case MixerCommand::Op::AddClip:
      clips_[c.slot] = ClipNode{.active = true, .data = c.data, .length = c.length};
      break;
    case MixerCommand::Op::PlayClip: {
      ClipNode& clip = clips_[c.slot];
      if (clip.pos >= clip.length) clip.pos = 0;  // a finished clip plays again from the start
      clip.playing = true;
      break;
    }
    case MixerCommand::Op::PauseClip:
      clips_[c.slot].playing = false;
      break;
    case MixerCommand::Op::SeekClip:
      // Keeps pos within the clip. The unsigned length - pos in renderChunk() would wrap round if
      // pos went past the end.
      clips_[c.slot].pos = std::min(c.length, clips_[c.slot].length);
      break;
    case MixerCommand::Op::ClipVolume:
      clips_[c.slot].volume = c.value;
      break;
    case MixerCommand::Op::ClipMuted:
      clips_[c.slot].muted = c.flag;
      break;
    case MixerCommand::Op::RemoveClip:
      // Cleared before the notice is sent, because the UI thread may free the samples as soon as
      // it reads it.
      clips_[c.slot] = ClipNode{};
      notify(MixerNotice::Op::ClipRemoved, c.slot);
      break;
    case MixerCommand::Op::CloseGraph:
      // Marks the sources for finishNodes(), which settles the gain counts and notices. Ones still
      // waiting for their start end as well.
      for (BufferNode& b : buffers_) {
        if (b.active && b.graph == c.graph) b.finished = true;
      }
      for (OscillatorNode& o : oscillators_) {
        if (o.active && o.graph == c.graph) o.finished = true;
      }
      break;
  }
}

// Gathers sources gain by gain, then adds the clips, which have a volume of their own and pass
// through no gain.
void OutputMixer::renderChunk(float* out, size_t frames, int64_t first) {
  std::fill_n(out, frames, 0.0f);
  float* bus = bus_.data();
  for (size_t g = 0; g < kMaxGains; ++g) {
    GainNode& gain = gains_[g];
    // With no source attached there is nothing to scale.
    if (!gain.active || gain.refs == 0) continue;
    // A gain that holds still over the chunk scales each source straight into the output; one
    // with automation to come goes through the bus, sample by sample.
    const bool still = gain.param.settled();
    // On the bus path sources go in at 1.0, as the gain is applied afterwards; using it here too
    // would apply it twice.
    const float scale = still ? gain.param.valueAt(static_cast<double>(first)) : 1.0f;
    float* into = still ? out : bus;
    if (!still) std::fill_n(bus, frames, 0.0f);
    bool sounding = false;
    for (size_t i = 0; i < buffersTop_; ++i) {
      BufferNode& b = buffers_[i];
      if (b.active && !b.finished && b.gain == g) {
        sounding |= mixBuffer(b, into, frames, first, scale);
      }
    }
    for (size_t i = 0; i < oscillatorsTop_; ++i) {
      OscillatorNode& o = oscillators_[i];
      if (o.active && !o.finished && o.gain == g) {
        sounding |= mixOscillator(o, into, frames, first, scale);
      }
    }
    // A still gain has already reached the output, and a bus that nothing was mixed into holds
    // only zeros.
    if (still || !sounding) continue;
    for (size_t i = 0; i < frames; ++i) {
      out[i] += bus[i] * gain.param.valueAt(static_cast<double>(first + static_cast<int64_t>(i)));
    }
  }
  for (ClipNode& clip : clips_) {
    if (!clip.active || !clip.playing) continue;
    const size_t n = std::min(frames, clip.length - clip.pos);
    const float volume = clip.muted ? 0.0f : clip.volume;
    for (size_t i = 0; i < n; ++i) out[i] += clip.data[clip.pos + i] * volume;
    clip.pos += n;
    // pos stays at the end, which is how PlayClip knows to rewind.
    if (clip.pos >= clip.length) clip.playing = false;
  }
}

// Adds the part of the buffer that falls in this chunk and reports whether there was any. pos
// carries the place over to the next chunk.
bool OutputMixer::mixBuffer(BufferNode& node, float* into, size_t frames, int64_t first,
                            float scale) {
  const int64_t end = first + static_cast<int64_t>(frames);
  if (node.pos == 0 && node.start >= end) return false;
  // A buffer whose start has already passed plays from its beginning at once.
  const size_t offset = node.pos == 0 && node.start > first ? size_t(node.start - first) : 0;
  const size_t n = std::min(frames - offset, node.length - node.pos);
  addScaled(into + offset, node.data + node.pos, n, scale);
  node.pos += n;
  if (node.pos >= node.length) node.finished = true;
  return n > 0;
}

bool OutputMixer::mixOscillator(OscillatorNode& node, float* into, size_t frames, int64_t first,
                                float scale) {
  const int64_t end = first + static_cast<int64_t>(frames);
  if (node.start >= end) return false;
  bool sounded = false;
  for (size_t i = 0; i < frames; ++i) {
    const int64_t frame = first + static_cast<int64_t>(i);
    if (frame < node.start) continue;
    // The stop frame itself is silent. An oscillator whose stop is not after its start ends here
    // without a sound once the start is reached.
    if (frame >= node.stop) {
      node.finished = true;
      break;
    }
    // The part of a cycle covered by one sample, about 0.0092 at 440 Hz. As phase adds up these
    // steps, a change of frequency bends the tone without a jump.
    const double dt = node.frequency.valueAt(static_cast<double>(frame)) / kSampleRate;
    double v;
    if (node.waveform == Waveform::Square) {
      // The wave rises at phase 0 and falls at 0.5. The first correction smooths the rise; the
      // second, half a cycle away and subtracted, smooths the fall.
      v = node.phase < 0.5 ? 1.0 : -1.0;
      v += polyBlep(node.phase, dt);
      v -= polyBlep(std::fmod(node.phase + 0.5, 1.0), dt);
    } else {
      v = std::sin(2.0 * std::numbers::pi * node.phase);
    }
    into[i] += static_cast<float>(v) * scale;
    sounded = true;
    node.phase += dt;
    // Keeps phase from 0 up to 1, as polyBlep() expects, and keeps a long tone from losing
    // precision.
    node.phase -= std::floor(node.phase);
  }
  return sounded;
}

// Retires ended nodes and returns whether anything sounds or is still due to. Gains come last:
// sources must drop their references first for a released gain to go in the same pass.
bool OutputMixer::finishNodes() {
  bool sounding = false;
  size_t top = 0;
  for (size_t i = 0; i < buffersTop_; ++i) {
    BufferNode& b = buffers_[i];
    if (!b.active) continue;
    if (!b.finished) {
      // Includes buffers scheduled for later, so a pause before one does not count as quiet.
      sounding = true;
      top = i + 1;
      continue;
    }
    --gains_[b.gain].refs;
    // The node lets go of its data pointer before the notice allows the UI thread to free the
    // samples.
    b = BufferNode{};
    notify(MixerNotice::Op::BufferDone, i);
  }
  buffersTop_ = top;
  for (size_t i = 0; i < oscillatorsTop_; ++i) {
    OscillatorNode& o = oscillators_[i];
    // UINT16_MAX marks an oscillator already detached from its gain, so refs is not lowered twice
    // while it waits for its release.
    if (!o.active || !o.finished || o.gain == UINT16_MAX) continue;
    // Its gain no longer waits for it, but its slot stays taken until the handle is gone.
    --gains_[o.gain].refs;
    o.gain = UINT16_MAX;
  }
  top = 0;
  for (size_t i = 0; i < oscillatorsTop_; ++i) {
    OscillatorNode& o = oscillators_[i];
    // Started and not yet finished: sounding, or about to.
    if (o.active && !o.finished && o.start != INT64_MAX) sounding = true;
    // A finished oscillator that is not yet released stays inside the scanned range, or its later
    // release would go unnoticed.
    if (o.active && !(o.finished && o.released)) top = i + 1;
    if (!o.active || !o.finished || !o.released) continue;
    o = OscillatorNode{};
    notify(MixerNotice::Op::OscillatorFreed, i);
  }
  oscillatorsTop_ = top;
  // A paused clip does not count as sound.
  for (const ClipNode& clip : clips_) sounding |= clip.active && clip.playing;
  for (size_t i = 0; i < kMaxGains; ++i) {
    GainNode& g = gains_[i];
    // Both are needed: without a release the handle may still add sources, and with refs left a
    // source is still playing through it.
    if (!g.active || !g.released || g.refs != 0) continue;
    g = GainNode{};
    notify(MixerNotice::Op::GainFreed, i);
  }
  return sounding;
}

void OutputMixer::notify(MixerNotice::Op op, size_t slot) {
  notices_.push(MixerNotice{.op = op, .slot = static_cast<uint16_t>(slot)});
}

}  // namespace kestrel::panel::engine
