#include "panel/radio/audio_frame.h"

namespace kestrel::panel {

std::vector<uint8_t> encodeAudioFrame(uint64_t seq, std::span<const uint8_t> packet) {
  const auto wrapped = static_cast<uint32_t>(seq);
  std::vector<uint8_t> out;
  out.reserve(AUDIO_FRAME_HEADER_BYTES + packet.size());
  out.push_back(AUDIO_FRAME_TYPE);
  out.push_back(static_cast<uint8_t>(wrapped >> 24));
  out.push_back(static_cast<uint8_t>(wrapped >> 16));
  out.push_back(static_cast<uint8_t>(wrapped >> 8));
  out.push_back(static_cast<uint8_t>(wrapped));
  out.insert(out.end(), packet.begin(), packet.end());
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
