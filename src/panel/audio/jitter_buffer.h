// Holds received audio frames by sequence number and gives them out in order, one per
// request, with an adaptive delay before each run starts: it grows at once on lateness, loss
// and dry pops while frames still arrive, and shrinks slowly after long clean runs. It keeps
// no time of its own; every call is told the current time (monotonic milliseconds).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace kestrel::panel {

struct JitterOptions {
  double initialTargetMs = 60;
  double minTargetMs = 40;
  double maxTargetMs = 400;
  double growStepMs = 20;
  double shrinkStepMs = 10;
  int cleanRunToShrink = 100;
  size_t maxFrames = 100;
  double stallWindowMs = 200;
};

struct PopResult {
  enum class Kind { Empty, Loss, Frame };
  Kind kind = Kind::Empty;
  uint32_t seq = 0;              // Loss and Frame
  std::vector<uint8_t> payload;  // Frame
};

struct JitterStats {
  double targetMs = 0;
  size_t buffered = 0;
  uint64_t played = 0;
  uint64_t concealed = 0;
  uint64_t late = 0;
  uint64_t dropped = 0;
  uint64_t underruns = 0;
  uint64_t discarded = 0;  // held when a reset ended their run, so never given out
};

class JitterBuffer {
 public:
  explicit JitterBuffer(JitterOptions options = {});

  void push(uint32_t seq, std::vector<uint8_t> payload, double now);
  PopResult pop(double now);
  // Forgets the current run; the target and the counters carry over.
  void reset();
  // The sender has finished the current run: from now on `pop` gives out what is held at once,
  // without waiting for the target or for frames after the last one held, and the run ends
  // (as with `reset`) at the first `pop` that finds nothing left. A gap before a later held
  // frame is still a loss.
  void drain();
  bool draining() const { return draining_; }
  // Playout of the current run has begun: `pop` gives out a frame, a loss or a dry answer.
  bool started() const { return started_; }
  // When playout of the current run may begin (its first frame's arrival plus the target);
  // none before a run's first frame.
  std::optional<double> playoutAt() const { return playoutAt_; }
  JitterStats stats() const;
  double targetMs() const { return target_; }

 private:
  void grow();
  void noteCleanFrame();

  JitterOptions opts_;
  std::map<uint32_t, std::vector<uint8_t>> frames_;
  // Wider than a sequence number, so giving out frame 4294967295 cannot wrap it to 0.
  uint64_t nextSeq_ = 0;
  bool started_ = false;
  bool draining_ = false;
  std::optional<double> playoutAt_;
  std::optional<double> lastPushAt_;
  int cleanRun_ = 0;
  double target_;
  uint64_t played_ = 0;
  uint64_t concealed_ = 0;
  uint64_t late_ = 0;
  uint64_t dropped_ = 0;
  uint64_t underruns_ = 0;
  uint64_t discarded_ = 0;
};

}  // namespace kestrel::panel
