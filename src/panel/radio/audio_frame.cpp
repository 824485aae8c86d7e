#include "panel/radio/audio_frame.h"

#include <algorithm>

namespace kestrel::panel {

std::vector<uint8_t> encodeAudioFrame(uint64_t seq, std::span<const uint8_t> packet) {
  const auto wrapped = static_cast<uint32_t>(seq);
  // Sized once and filled in place: GCC 14 with Debian's hardening flags took push_back after
  // reserve for freeing a pointer into the buffer (-Wfree-nonheap-object).
  std::vector<uint8_t> out(AUDIO_FRAME_HEADER_BYTES + packet.size());
  out[0] = AUDIO_FRAME_TYPE;
  out[1] = static_cast<uint8_t>(wrapped >> 24);
  out[2] = static_cast<uint8_t>(wrapped >> 16);
  out[3] = static_cast<uint8_t>(wrapped >> 8);
  out[4] = static_cast<uint8_t>(wrapped);
  std::copy(packet.begin(), packet.end(), out.begin() + AUDIO_FRAME_HEADER_BYTES);
  return out;
}

std::optional<AudioFrame> decodeAudioFrame(std::span<const uint8_t> message) {
  if (message.size() <= AUDIO_FRAME_HEADER_BYTES || message[0] != AUDIO_FRAME_TYPE) {
    return std::nullopt;
  }
  const uint32_t seq = (uint32_t{message[1]} << 24) | (uint32_t{message[2]} << 16) |
                       (uint32_t{message[3]} << 8) | uint32_t{message[4]};
  return AudioFrame{seq, message.subspan(AUDIO_FRAME_HEADER_BYTES)};
}

}  // namespace kestrel::panel
