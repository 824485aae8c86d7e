// Decodes a whole MP3 clip from memory to mono floats (libmpg123, gapless: the encoder's
// delay and padding are trimmed away using the clip's Info frame).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/result.h"

namespace kestrel::panel::engine {

struct DecodedClip {
  std::vector<float> mono;  // the channels averaged
  long sampleRate = 0;
  int channels = 0;
};

Result<DecodedClip> decodeMp3(std::span<const uint8_t> bytes);

}  // namespace kestrel::panel::engine
