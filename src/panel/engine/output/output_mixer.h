// The output mix behind every output graph: gains, one-shot buffers, oscillators and clips,
// rendered on the device's audio thread and steered from the UI thread through SPSC rings.
// The audio thread never allocates, frees, locks, logs or waits: storage is made and freed on
// the UI thread, which learns from notices when the audio thread is done with it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/result.h"
#include "panel/engine/audio_backend.h"
#include "panel/engine/output/mixer_protocol.h"
#include "panel/engine/spsc_ring.h"
#include "panel/platform/timers.h"

namespace kestrel::panel::engine {

class OutputMixer : public RenderSink {
 public:
  // `reverse`, when given, receives every rendered sample: the echo canceller's reference.
  explicit OutputMixer(SpscRing<float>* reverse = nullptr);
  OutputMixer(const OutputMixer&) = delete;
  OutputMixer& operator=(const OutputMixer&) = delete;

  // ---- UI thread ----
  int64_t framesRendered() const { return framesRendered_.load(std::memory_order_acquire); }
  double currentTime() const { return static_cast<double>(framesRendered()) / kSampleRate; }
  // Where the clock stands at this moment: currentTime() advanced by the time since the
  // device took its last block, never past the end of a block of the same size. Without a
  // clock to tell the time between blocks, currentTime().
  double timeNow() const;
  uint32_t newGraph() { return ++lastGraph_; }

  Result<uint16_t> addGain(uint32_t graph, float value);
  void gainNow(uint16_t gain, float value);
  void gainEvent(uint16_t gain, ParamTimeline::Kind kind, float value, double time);
  void releaseGain(uint16_t gain);

  Result<void> addBuffer(uint32_t graph, uint16_t gain, std::vector<float> samples, double when);

  Result<uint16_t> addOscillator(uint32_t graph, uint16_t gain, Waveform waveform, float hz);
  void frequencyNow(uint16_t oscillator, float hz);
  void frequencyEvent(uint16_t oscillator, ParamTimeline::Kind kind, float hz, double time);
  Result<void> startOscillator(uint16_t oscillator, double time);
  Result<void> stopOscillator(uint16_t oscillator, double time);
  void releaseOscillator(uint16_t oscillator);

  // `pcm` is mono at 48000 Hz and is kept alive until the clip is removed.
  Result<uint16_t> addClip(std::shared_ptr<const std::vector<float>> pcm);
  Result<void> playClip(uint16_t clip);
  void pauseClip(uint16_t clip);
  void seekClip(uint16_t clip, size_t frame);
  void clipVolume(uint16_t clip, float volume);
  void clipMuted(uint16_t clip, bool muted);
  void removeClip(uint16_t clip);

  // Stops every buffer and oscillator of the graph at once.
  void closeGraph(uint32_t graph);

  // Frees what the audio thread has finished with. Every call above does it first.
  void collect();
  // Buffers handed over and not yet played out (for diagnostics and tests).
  size_t buffersInFlight() const { return kMaxBuffers - freeBuffers_.size(); }

  // Stamps every render with the time it began, for timeNow(). Its nowMs() is called on the
  // audio thread, so it must be safe there (a steady clock is). Set it before the first render.
  void setClock(const MonotonicClock* clock) { clock_ = clock; }

  // Called on the UI thread whenever something is set to sound (a buffer, a clip, an
  // oscillator), so the device can be woken or checked first.
  void setActivityHook(std::function<void()> hook) { activityHook_ = std::move(hook); }
  // Called once on the audio thread when nothing has sounded for `quietFrames`; it must not
  // lock, allocate or wait. Set it before the first render.
  void setQuietHook(std::function<void()> hook, int64_t quietFrames) {
    quietHook_ = std::move(hook);
    quietFrames_ = quietFrames;
  }
  // Nothing has sounded for `frames` and nothing new is on its way to the audio thread.
  bool quietFor(int64_t frames) const {
    const int64_t since = quietSince_.load(std::memory_order_acquire);
    return since >= 0 && framesRendered() - since >= frames && commands_.available() == 0;
  }

  // ---- audio thread ----
  // Mixes the next `frames` frames, mono, into `out` and advances the clock.
  void render(float* out, size_t frames) override;

 private:
  static constexpr size_t kChunk = 512;

  struct GainNode {
    bool active = false;
    bool released = false;
    uint32_t graph = 0;
    uint32_t refs = 0;
    ParamTimeline param;
  };
  struct BufferNode {
    bool active = false;
    bool finished = false;
    uint32_t graph = 0;
    uint16_t gain = 0;
    const float* data = nullptr;
    size_t length = 0;
    size_t pos = 0;
    int64_t start = 0;
  };
  struct OscillatorNode {
    bool active = false;
    bool released = false;
    bool finished = false;
    uint32_t graph = 0;
    uint16_t gain = 0;
    Waveform waveform = Waveform::Sine;
    ParamTimeline frequency;
    double phase = 0;
    int64_t start = INT64_MAX;
    int64_t stop = INT64_MAX;
  };
  struct ClipNode {
    bool active = false;
    bool playing = false;
    bool muted = false;
    float volume = 1;
    const float* data = nullptr;
    size_t length = 0;
    size_t pos = 0;
  };

  Result<void> send(const MixerCommand& command);
  void sendOrDrop(const MixerCommand& command) { (void)send(command); }

  void apply(const MixerCommand& c, int64_t now);
  void renderChunk(float* out, size_t frames, int64_t first);
  // Add the node's next `frames` (from clock frame `first`) times `scale` into `into`.
  bool mixBuffer(BufferNode& node, float* into, size_t frames, int64_t first, float scale);
  bool mixOscillator(OscillatorNode& node, float* into, size_t frames, int64_t first, float scale);
  // Returns whether any node is still sounding or waiting to.
  bool finishNodes();
  void noteQuiet(bool sounding, int64_t now);
  void touched() {
    if (activityHook_) activityHook_();
  }
  void notify(MixerNotice::Op op, size_t slot);

  // Shared.
  SpscRing<MixerCommand> commands_;
  SpscRing<MixerNotice> notices_;
  SpscRing<float>* reverse_;
  std::atomic<int64_t> framesRendered_{0};
  // The latest render: when it began and how many frames it took, published with
  // framesRendered_ under a sequence count (odd while being written) so timeNow() reads a pair.
  std::atomic<uint32_t> stampSeq_{0};
  std::atomic<double> renderedAtMs_{0};
  std::atomic<int64_t> lastBlock_{0};
  const MonotonicClock* clock_ = nullptr;
  std::atomic<int64_t> quietSince_{0};  // -1 while something sounds
  std::function<void()> quietHook_;
  int64_t quietFrames_ = 0;

  // Audio thread only.
  std::array<GainNode, kMaxGains> gains_{};
  std::array<BufferNode, kMaxBuffers> buffers_{};
  std::array<OscillatorNode, kMaxOscillators> oscillators_{};
  std::array<ClipNode, kMaxClips> clips_{};
  std::array<float, kChunk> bus_{};
  // One past the highest slot in use: slots are handed out lowest first, so the walks over the
  // node tables stop after the few that a radio uses.
  size_t buffersTop_ = 0;
  size_t oscillatorsTop_ = 0;
  bool quietAnnounced_ = false;

  // UI thread only.
  uint32_t lastGraph_ = 0;
  std::function<void()> activityHook_;
  std::vector<uint16_t> freeGains_;
  std::vector<uint16_t> freeBuffers_;
  std::vector<uint16_t> freeOscillators_;
  std::vector<uint16_t> freeClips_;
  std::array<std::vector<float>, kMaxBuffers> bufferStore_;
  std::array<std::shared_ptr<const std::vector<float>>, kMaxClips> clipStore_;
};

}  // namespace kestrel::panel::engine
