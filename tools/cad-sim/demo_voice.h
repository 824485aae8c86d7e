// The demo talker's voice: a few seconds of synthetic speech-like sound (vowel formants over a
// falling pitch, in syllables) encoded once into the Opus packets the radio sends.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/result.h"

namespace kestrel::cadsim {

inline constexpr int kVoiceSampleRate = 48000;
inline constexpr int kVoiceFrameSamples = 960;  // 20 ms
inline constexpr int kVoiceBitrate = 24000;

using OpusPacket = std::vector<uint8_t>;

// `frames` frames of 48 kHz mono speech-like sound; the same every time.
std::vector<int16_t> synthesizeDemoVoice(int frames);

// One packet for each whole 960-sample frame, as the radio's own encoder makes them (voice
// mode, 24000 bit/s).
Result<std::vector<OpusPacket>> encodeDemoVoice(std::span<const int16_t> samples);

}  // namespace kestrel::cadsim
