// The audio frame decoder on arbitrary bytes: it never reads outside the message, and a frame
// it accepts encodes back to the same bytes.
#include <algorithm>
#include <cstdint>
#include <span>

#include "panel/radio/audio_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> message(data, size);
  const auto frame = kestrel::panel::decodeAudioFrame(message);
  if (!frame) return 0;
  const auto again = kestrel::panel::encodeAudioFrame(frame->seq, frame->opus);
  if (!std::equal(again.begin(), again.end(), message.begin(), message.end())) __builtin_trap();
  return 0;
}
