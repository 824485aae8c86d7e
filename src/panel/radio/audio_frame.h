// The binary audio frame of the radio socket: type byte 1, a big-endian 32-bit sequence
// number, then one Opus packet. The same layout in both directions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kestrel::panel {

inline constexpr uint8_t AUDIO_FRAME_TYPE = 1;
inline constexpr size_t AUDIO_FRAME_HEADER_BYTES = 5;
// The largest packet the radio's encoder produces (its output buffer). A received frame with a
// longer packet did not come from a radio and is not buffered.
inline constexpr size_t MAX_AUDIO_PACKET_BYTES = 3828;

struct AudioFrame {
  uint32_t seq = 0;
  std::span<const uint8_t> opus;  // a view into the decoded message
};

// `seq` is taken modulo 2^32, so a counter that runs past the top wraps to 0.
std::vector<uint8_t> encodeAudioFrame(uint64_t seq, std::span<const uint8_t> packet);

// None for a message of 5 bytes or fewer (an empty packet included) or a foreign type byte.
std::optional<AudioFrame> decodeAudioFrame(std::span<const uint8_t> message);

}  // namespace kestrel::panel
