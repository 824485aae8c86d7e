/*
 * Turns calls on gain stages, oscillators and their parameters into calls on one shared mixer,
 * naming nodes by slot number. A stage or oscillator owns its slot from creation until its
 * destructor asks the mixer to release it. New nodes carry the graph's id, which lets the mixer
 * end one graph's sources and leave the others playing. Once closed, a graph refuses new nodes,
 * while handles made earlier can still reach the mixer.
 */
#include "panel/engine/output/engine_output_graph.h"

namespace kestrel::panel::engine {
namespace {

using Kind = ParamTimeline::Kind;

// Holds a bare reference to the mixer, so it must not outlive the stage it sits in, whose shared
// pointer keeps the mixer alive.
class GainParam : public AudioParam {
 public:
  GainParam(OutputMixer& mixer, uint16_t slot) : mixer_(mixer), slot_(slot) {}
  void setValue(float value) override { mixer_.gainNow(slot_, value); }
  void setValueAtTime(float value, double time) override {
    mixer_.gainEvent(slot_, Kind::Set, value, time);
  }
  void linearRampToValueAtTime(float value, double time) override {
    mixer_.gainEvent(slot_, Kind::LinearRamp, value, time);
  }

 private:
  OutputMixer& mixer_;
  uint16_t slot_;
};

class EngineGainStage : public GainStage {
 public:
  EngineGainStage(std::shared_ptr<OutputMixer> mixer, uint32_t graph, uint16_t slot)
      : mixer_(std::move(mixer)), graph_(graph), slot_(slot), param_(*mixer_, slot) {}
  // Only a request: the mixer keeps the slot until the sources feeding it have finished, so a
  // stage can be dropped while its buffers still play.
  ~EngineGainStage() override { mixer_->releaseGain(slot_); }
  AudioParam& gain() override { return param_; }
  uint32_t graph() const { return graph_; }
  uint16_t slot() const { return slot_; }

 private:
  std::shared_ptr<OutputMixer> mixer_;
  uint32_t graph_;
  uint16_t slot_;
  // Must stay declared after mixer_: it is built from *mixer_, because the constructor's argument
  // has been moved from by then.
  GainParam param_;
};

class FrequencyParam : public AudioParam {
 public:
  FrequencyParam(OutputMixer& mixer, uint16_t slot) : mixer_(mixer), slot_(slot) {}
  void setValue(float value) override { mixer_.frequencyNow(slot_, value); }
  void setValueAtTime(float value, double time) override {
    mixer_.frequencyEvent(slot_, Kind::Set, value, time);
  }
  void linearRampToValueAtTime(float value, double time) override {
    mixer_.frequencyEvent(slot_, Kind::LinearRamp, value, time);
  }

 private:
  OutputMixer& mixer_;
  uint16_t slot_;
};

class EngineOscillator : public Oscillator {
 public:
  EngineOscillator(std::shared_ptr<OutputMixer> mixer, uint16_t slot)
      : mixer_(std::move(mixer)), slot_(slot), frequency_(*mixer_, slot) {}
  // Does not silence a started oscillator, which plays on to its stop time or until its graph
  // closes.
  ~EngineOscillator() override { mixer_->releaseOscillator(slot_); }
  AudioParam& frequency() override { return frequency_; }
  Result<void> start(double time) override { return mixer_->startOscillator(slot_, time); }
  Result<void> stop(double time) override { return mixer_->stopOscillator(slot_, time); }

 private:
  std::shared_ptr<OutputMixer> mixer_;
  uint16_t slot_;
  FrequencyParam frequency_;
};

// An oscillator nobody tunes sounds an A (440 Hz).
constexpr float kDefaultFrequency = 440;

}  // namespace

EngineOutputGraph::EngineOutputGraph(std::shared_ptr<OutputMixer> mixer)
    : mixer_(std::move(mixer)), graph_(mixer_->newGraph()) {}

EngineOutputGraph::~EngineOutputGraph() {
  close();
}

Result<std::shared_ptr<GainStage>> EngineOutputGraph::createGain() {
  if (closed_) return fail("audio graph is closed");
  auto slot = mixer_->addGain(graph_, 1.0f);
  if (!slot) return fail(slot.error());
  return std::shared_ptr<GainStage>(
      std::make_shared<EngineGainStage>(mixer_, graph_, slot.value()));
}

Result<void> EngineOutputGraph::startBuffer(GainStage& gain, std::vector<float> samples,
                                            double when) {
  if (closed_) return fail("audio graph is closed");
  auto* stage = dynamic_cast<EngineGainStage*>(&gain);
  // The cast gives null for a stage of some other class. The id check matters because slots are
  // numbered across the whole mixer: another graph's slot would be accepted there and the sound
  // would follow the wrong volume.
  if (!stage || stage->graph() != graph_) return fail("gain stage of another graph");
  return mixer_->addBuffer(graph_, stage->slot(), std::move(samples), when);
}

Result<std::shared_ptr<Oscillator>> EngineOutputGraph::createOscillator(GainStage& gain,
                                                                        Waveform waveform) {
  if (closed_) return fail("audio graph is closed");
  auto* stage = dynamic_cast<EngineGainStage*>(&gain);
  if (!stage || stage->graph() != graph_) return fail("gain stage of another graph");
  auto slot = mixer_->addOscillator(graph_, stage->slot(), waveform, kDefaultFrequency);
  if (!slot) return fail(slot.error());
  return std::shared_ptr<Oscillator>(std::make_shared<EngineOscillator>(mixer_, slot.value()));
}

// Sends one CloseGraph however often it is called, as the destructor calls it again after an
// explicit close. It ends the graph's sources; gain slots come back when their handles go.
void EngineOutputGraph::close() {
  if (closed_) return;
  closed_ = true;
  mixer_->closeGraph(graph_);
}

}  // namespace kestrel::panel::engine
