// The voice codec: libopus at 48000 Hz, one channel, 20 ms frames, wrapped in an encoder and
// a decoder that own their state and buffers (allocated once, at construction), plus the
// conversion of decoded samples to floats for playback.
#pragma once

#include <opus.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace kestrel::panel {

inline constexpr int SAMPLE_RATE = 48000;
inline constexpr int CHANNELS = 1;
inline constexpr int FRAME_SAMPLES = 960;
inline constexpr int APPLICATION_MODE = 2048;  // OPUS_APPLICATION_VOIP
inline constexpr int BITRATE_REQUEST = 4002;   // OPUS_SET_BITRATE_REQUEST
inline constexpr int MAX_PACKET_BYTES = 3828;
inline constexpr int MAX_DECODE_SAMPLES = 5760;  // 120 ms

// The codec library: the libopus entry points the adapter calls. Tests may fill it with
// substitutes to reach the failure paths.
struct OpusLibrary {
  int (*encoderGetSize)(int channels) = nullptr;
  int (*encoderInit)(OpusEncoder* st, opus_int32 fs, int channels, int application) = nullptr;
  int (*encoderCtl)(OpusEncoder* st, int request, ...) = nullptr;
  opus_int32 (*encode)(OpusEncoder* st, const opus_int16* pcm, int frameSize, unsigned char* data,
                       opus_int32 maxBytes) = nullptr;
  int (*decoderGetSize)(int channels) = nullptr;
  int (*decoderInit)(OpusDecoder* st, opus_int32 fs, int channels) = nullptr;
  int (*decode)(OpusDecoder* st, const unsigned char* data, opus_int32 len, opus_int16* pcm,
                int frameSize, int decodeFec) = nullptr;
};

using CodecLibrary = std::shared_ptr<const OpusLibrary>;

// The libopus this program is linked with.
CodecLibrary linkedOpus();

// A negative libopus result becomes "<label> failed: opus error <result>"; others pass on.
Result<int> checkOpus(std::string_view label, int result);

class VoiceEncoder {
 public:
  static Result<VoiceEncoder> create(CodecLibrary lib, int bitrate);

  Result<void> setBitrate(int bitsPerSecond);
  // Forgets the audio coded so far (OPUS_RESET_STATE), so the next packet starts a fresh
  // stream: without it, the first packet of a transmission carries the codec's memory of
  // the end of the previous one.
  Result<void> reset();
  // One 20 ms frame (exactly 960 samples) to one packet, a copy that belongs to the caller.
  Result<std::vector<uint8_t>> encode(std::span<const int16_t> samples);
  // Frees the state and both buffers; later calls do nothing.
  void destroy();
  bool destroyed() const { return !ptr_; }

 private:
  explicit VoiceEncoder(CodecLibrary lib) : lib_(std::move(lib)) {}
  OpusEncoder* state() const { return reinterpret_cast<OpusEncoder*>(ptr_.get()); }

  CodecLibrary lib_;
  std::unique_ptr<unsigned char[]> ptr_;
  std::unique_ptr<opus_int16[]> pcmPtr_;
  std::unique_ptr<unsigned char[]> packetPtr_;
};

class VoiceDecoder {
 public:
  static Result<VoiceDecoder> create(CodecLibrary lib);

  // One packet (up to 120 ms of audio) to its samples.
  Result<std::vector<int16_t>> decode(std::span<const uint8_t> packet);
  // One concealed 20 ms frame, from the decoder's state, for a packet that never came.
  Result<std::vector<int16_t>> decodeLost();
  void destroy();
  bool destroyed() const { return !ptr_; }

 private:
  explicit VoiceDecoder(CodecLibrary lib) : lib_(std::move(lib)) {}
  OpusDecoder* state() const { return reinterpret_cast<OpusDecoder*>(ptr_.get()); }
  std::vector<int16_t> readPcm(int count) const;

  CodecLibrary lib_;
  std::unique_ptr<unsigned char[]> ptr_;
  std::unique_ptr<opus_int16[]> pcmPtr_;
  std::unique_ptr<unsigned char[]> packetPtr_;
};

// out[i] = samples[i] / 32768, so the result lies from -1 to 32767/32768. `out` must have at
// least as many places as `samples`.
void int16ToFloat(std::span<const int16_t> samples, std::span<float> out);

}  // namespace kestrel::panel
