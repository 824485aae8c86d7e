// The messages between the output mixer's UI-thread side and its audio thread: commands
// one way, notices of finished nodes the other. Plain records, copied through SPSC rings.
#pragma once

#include <cstddef>
#include <cstdint>

#include "panel/engine/audio_platform.h"
#include "panel/engine/output/param_timeline.h"

namespace kestrel::panel::engine {

inline constexpr size_t kMaxGains = 64;
inline constexpr size_t kMaxBuffers = 256;
inline constexpr size_t kMaxOscillators = 32;
inline constexpr size_t kMaxClips = 16;

struct MixerCommand {
  enum class Op : uint8_t {
    AddGain,
    GainNow,
    GainEvent,
    ReleaseGain,
    AddBuffer,
    AddOscillator,
    FrequencyNow,
    FrequencyEvent,
    StartOscillator,
    StopOscillator,
    ReleaseOscillator,
    AddClip,
    PlayClip,
    PauseClip,
    SeekClip,
    ClipVolume,
    ClipMuted,
    RemoveClip,
    CloseGraph,
  };

  Op op = Op::AddGain;
  ParamTimeline::Kind kind = ParamTimeline::Kind::Set;
  Waveform waveform = Waveform::Sine;
  bool flag = false;
  uint16_t slot = 0;
  uint16_t gain = 0;  // the gain slot a source feeds
  uint32_t graph = 0;
  float value = 0;
  double frame = 0;  // a time on the output clock, in frames
  const float* data = nullptr;
  size_t length = 0;
};

struct MixerNotice {
  enum class Op : uint8_t { BufferDone, GainFreed, OscillatorFreed, ClipRemoved };
  Op op = Op::BufferDone;
  uint16_t slot = 0;
};

}  // namespace kestrel::panel::engine
