// The engine's output graphs: UI-thread handles over the shared output mixer.
#pragma once

#include <memory>

#include "panel/engine/audio_platform.h"
#include "panel/engine/output/output_mixer.h"

namespace kestrel::panel::engine {

// Creates gain stages, buffers and oscillators on a mixer that several graphs may share, and
// closes its own without disturbing the rest. Sharing ownership of the mixer keeps it alive as
// long as the graph.
class EngineOutputGraph : public OutputGraph {
 public:
  explicit EngineOutputGraph(std::shared_ptr<OutputMixer> mixer);
  ~EngineOutputGraph() override;

  double currentTime() const override { return mixer_->currentTime(); }
  double timeNow() const override { return mixer_->timeNow(); }
  Result<std::shared_ptr<GainStage>> createGain() override;
  Result<void> startBuffer(GainStage& gain, std::vector<float> samples, double when) override;
  Result<std::shared_ptr<Oscillator>> createOscillator(GainStage& gain, Waveform waveform) override;
  void close() override;

 private:
  std::shared_ptr<OutputMixer> mixer_;
  // Drawn from mixer_ during construction, so it must stay declared after it.
  uint32_t graph_;
  bool closed_ = false;
};

}  // namespace kestrel::panel::engine
