/*
 * Frames wait in a map sorted by sequence number until pop reaches them at nextSeq_, which moves
 * on by one for each frame or loss given out. A run's first push fixes its playout time, so later
 * changes to target_ take effect only from the next run.
 */
#include "panel/audio/jitter_buffer.h"

#include <algorithm>

namespace kestrel::panel {

JitterBuffer::JitterBuffer(JitterOptions options)
    : opts_(options), target_(options.initialTargetMs) {}

void JitterBuffer::push(uint32_t seq, std::vector<uint8_t> payload, double now) {
  if (started_ && seq < nextSeq_) {
    ++late_;
    grow();
    return;
  }
  // A duplicate of a held frame is ignored and does not refresh lastPushAt_.
  if (frames_.contains(seq)) return;
  frames_.emplace(seq, std::move(payload));
  lastPushAt_ = now;
  if (!playoutAt_) playoutAt_ = now + target_;
  while (frames_.size() > opts_.maxFrames) {
    frames_.erase(frames_.begin());
    ++dropped_;
  }
}

PopResult JitterBuffer::pop(double now) {
  if (draining_ && frames_.empty()) {
    // The run's last frame is out: nothing is missing and nothing is late, so this is neither
    // an underrun nor a reason to grow.
    reset();
    return {};
  }
  if (!started_) {
    if (!draining_ && (!playoutAt_ || now < *playoutAt_)) return {};
    started_ = true;
    // Starting at the lowest number held lets early reordering sort itself out: 7 then 5 starts at
    // 5.
    nextSeq_ = frames_.empty() ? 0 : frames_.begin()->first;
  }
  if (auto it = frames_.find(static_cast<uint32_t>(nextSeq_));
      nextSeq_ <= UINT32_MAX && it != frames_.end()) {
    PopResult result{PopResult::Kind::Frame, it->first, std::move(it->second)};
    frames_.erase(it);
    ++nextSeq_;
    ++played_;
    noteCleanFrame();
    return result;
  }
  // With 5 due and only 7 held, two pops report losses 5 and 6, and the third returns 7.
  if (!frames_.empty() && frames_.rbegin()->first > nextSeq_) {
    PopResult result{PopResult::Kind::Loss, static_cast<uint32_t>(nextSeq_), {}};
    ++nextSeq_;
    ++concealed_;
    grow();
    return result;
  }
  // A dry pop leaves nextSeq_ alone, so the awaited frame can still play if it arrives later.
  ++underruns_;
  const bool stillArriving = lastPushAt_ && now - *lastPushAt_ < opts_.stallWindowMs;
  if (stillArriving || played_ == 0) grow();
  return {};
}

void JitterBuffer::reset() {
  discarded_ += frames_.size();
  frames_.clear();
  nextSeq_ = 0;
  started_ = false;
  playoutAt_.reset();
  lastPushAt_.reset();
  draining_ = false;
}

void JitterBuffer::drain() {
  if (frames_.empty()) return reset();
  draining_ = true;
}

JitterStats JitterBuffer::stats() const {
  return JitterStats{target_, frames_.size(), played_,    concealed_,
                     late_,   dropped_,       underruns_, discarded_};
}

void JitterBuffer::grow() {
  cleanRun_ = 0;
  target_ = std::min(opts_.maxTargetMs, target_ + opts_.growStepMs);
}

void JitterBuffer::noteCleanFrame() {
  // With the defaults, 100 clean frames take a 60 ms target to 50; grow restarts the count.
  if (++cleanRun_ < opts_.cleanRunToShrink) return;
  cleanRun_ = 0;
  target_ = std::max(opts_.minTargetMs, target_ - opts_.shrinkStepMs);
}

}  // namespace kestrel::panel
