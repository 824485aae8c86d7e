// The demo talker's voice: a few seconds of synthetic speech-like sound (vowel formants over a
// falling pitch, in syllables) encoded once into the Opus packets the radio sends.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/result.h"

namespace kestrel::cadsim {

inline constexpr int kVoiceBitrate = 24000;  // what the radio's capture sends at

using OpusPacket = std::vector<uint8_t>;

// `frames` frames of 48 kHz mono speech-like sound; the same every time.
std::vector<int16_t> synthesizeDemoVoice(int frames);

// One packet for each whole 960-sample frame, by the radio's own encoder at the radio's bitrate.
Result<std::vector<OpusPacket>> encodeDemoVoice(std::span<const int16_t> samples);

}  // namespace kestrel::cadsim
