/*
 * Reaches libopus through a table of function pointers and turns its negative return codes into
 * failed results. Encoder and decoder allocate their state and work buffers in create, pass each
 * frame through those buffers and hand out copies. The state carries over from call to call, so
 * frames must be given in stream order. Once destroy has run, coding calls fail instead of using
 * the freed state.
 */
#include "panel/audio/opus_codec.h"

#include <algorithm>
#include <string>

namespace kestrel::panel {

CodecLibrary linkedOpus() {
  auto lib = std::make_shared<OpusLibrary>();
  lib->encoderGetSize = &opus_encoder_get_size;
  lib->encoderInit = &opus_encoder_init;
  lib->encoderCtl = &opus_encoder_ctl;
  lib->encode = &opus_encode;
  lib->decoderGetSize = &opus_decoder_get_size;
  lib->decoderInit = &opus_decoder_init;
  lib->decode = &opus_decode;
  return lib;
}

// Zero and positive results pass because they carry meaning: for opus_encode the packet's bytes,
// for opus_decode the number of samples.
Result<int> checkOpus(std::string_view label, int result) {
  if (result < 0) {
    return fail(std::string(label) + " failed: opus error " + std::to_string(result));
  }
  return result;
}

// ---------------------------------------------------------------- encoder

Result<VoiceEncoder> VoiceEncoder::create(CodecLibrary lib, int bitrate) {
  VoiceEncoder encoder(std::move(lib));
  const OpusLibrary& opus = *encoder.lib_;
  const int size = opus.encoderGetSize(CHANNELS);
  if (size <= 0) return fail("opus_encoder_init failed: opus error " + std::to_string(size));
  // The state sits in a block of its own, so moving the encoder, as the return below does, moves
  // only the pointer and leaves the state's address unchanged.
  encoder.ptr_ = std::make_unique<unsigned char[]>(size_t(size));
  auto init = checkOpus("opus_encoder_init",
                        opus.encoderInit(encoder.state(), SAMPLE_RATE, CHANNELS, APPLICATION_MODE));
  if (!init) return fail(init.error());
  encoder.pcmPtr_ = std::make_unique<opus_int16[]>(FRAME_SAMPLES);
  encoder.packetPtr_ = std::make_unique<unsigned char[]>(MAX_PACKET_BYTES);
  // A refused bitrate fails the whole creation, so the caller never receives an encoder with
  // another rate than it asked for.
  if (auto set = encoder.setBitrate(bitrate); !set) return fail(set.error());
  return encoder;
}

Result<void> VoiceEncoder::setBitrate(int bitsPerSecond) {
  if (!ptr_) return fail("OPUS_SET_BITRATE failed: encoder destroyed");
  // The cast matters: the control function is variadic, converts nothing itself, and reads this
  // argument as an opus_int32.
  auto set = checkOpus("OPUS_SET_BITRATE",
                       lib_->encoderCtl(state(), BITRATE_REQUEST, opus_int32(bitsPerSecond)));
  if (!set) return fail(set.error());
  return {};
}

Result<void> VoiceEncoder::reset() {
  if (!ptr_) return fail("OPUS_RESET_STATE failed: encoder destroyed");
  // Clears the signal history but not the settings, so the bitrate need not be set again.
  auto done = checkOpus("OPUS_RESET_STATE", lib_->encoderCtl(state(), OPUS_RESET_STATE));
  if (!done) return fail(done.error());
  return {};
}

Result<std::vector<uint8_t>> VoiceEncoder::encode(std::span<const int16_t> samples) {
  // Guards the copy below: pcmPtr_ has room for exactly 960 samples, and a shorter frame would
  // leave old samples at its end.
  if (samples.size() != size_t(FRAME_SAMPLES)) {
    return fail("expected 960 samples, got " + std::to_string(samples.size()));
  }
  if (!ptr_) return fail("opus_encode failed: encoder destroyed");
  std::copy(samples.begin(), samples.end(), pcmPtr_.get());
  auto bytes = checkOpus("opus_encode", lib_->encode(state(), pcmPtr_.get(), FRAME_SAMPLES,
                                                     packetPtr_.get(), MAX_PACKET_BYTES));
  if (!bytes) return fail(bytes.error());
  // Copies only the bytes written, so the next encode may overwrite packetPtr_ without touching a
  // packet already handed out.
  return std::vector<uint8_t>(packetPtr_.get(), packetPtr_.get() + bytes.value());
}

void VoiceEncoder::destroy() {
  if (!ptr_) return;
  // Freeing the memory is enough, with no libopus call, because the state was initialised in a
  // block allocated here. The null ptr_ is also what marks the encoder as destroyed.
  ptr_.reset();
  pcmPtr_.reset();
  packetPtr_.reset();
}

// ---------------------------------------------------------------- decoder

Result<VoiceDecoder> VoiceDecoder::create(CodecLibrary lib) {
  VoiceDecoder decoder(std::move(lib));
  const OpusLibrary& opus = *decoder.lib_;
  const int size = opus.decoderGetSize(CHANNELS);
  if (size <= 0) return fail("opus_decoder_init failed: opus error " + std::to_string(size));
  decoder.ptr_ = std::make_unique<unsigned char[]>(size_t(size));
  auto init =
      checkOpus("opus_decoder_init", opus.decoderInit(decoder.state(), SAMPLE_RATE, CHANNELS));
  if (!init) return fail(init.error());
  // Sized for the longest packet Opus allows, 5760 / 48000 = 0.12 s, since a packet's duration is
  // not known before decoding.
  decoder.pcmPtr_ = std::make_unique<opus_int16[]>(MAX_DECODE_SAMPLES);
  decoder.packetPtr_ = std::make_unique<unsigned char[]>(MAX_PACKET_BYTES);
  return decoder;
}

Result<std::vector<int16_t>> VoiceDecoder::decode(std::span<const uint8_t> packet) {
  // Keeps the copy below inside packetPtr_: 3828 bytes still fit, 3829 are refused.
  if (packet.size() > size_t(MAX_PACKET_BYTES)) {
    return fail("opus packet of " + std::to_string(packet.size()) + " bytes is over the maximum");
  }
  // libopus reads an empty packet as a lost one and conceals a whole 120 ms for it.
  if (packet.empty()) return fail("opus packet of 0 bytes is empty");
  if (!ptr_) return fail("opus_decode failed: decoder destroyed");
  std::copy(packet.begin(), packet.end(), packetPtr_.get());
  auto count =
      checkOpus("opus_decode", lib_->decode(state(), packetPtr_.get(), opus_int32(packet.size()),
                                            pcmPtr_.get(), MAX_DECODE_SAMPLES, 0));
  if (!count) return fail(count.error());
  return readPcm(count.value());
}

Result<std::vector<int16_t>> VoiceDecoder::decodeLost() {
  if (!ptr_) return fail("opus_decode (plc) failed: decoder destroyed");
  // A null packet asks libopus for concealment, and the frame size decides how much: 960 samples,
  // where the maximum would produce 120 ms. This advances the decoder, so call it once per missing
  // frame, in that frame's turn.
  auto count = checkOpus("opus_decode (plc)",
                         lib_->decode(state(), nullptr, 0, pcmPtr_.get(), FRAME_SAMPLES, 0));
  if (!count) return fail(count.error());
  return readPcm(count.value());
}

// Expects a count already passed by checkOpus, so not negative and no larger than the room given
// to decode. With one channel, samples per channel are also the vector's length.
std::vector<int16_t> VoiceDecoder::readPcm(int count) const {
  return std::vector<int16_t>(pcmPtr_.get(), pcmPtr_.get() + count);
}

void VoiceDecoder::destroy() {
  if (!ptr_) return;
  ptr_.reset();
  pcmPtr_.reset();
  packetPtr_.reset();
}

void int16ToFloat(std::span<const int16_t> samples, std::span<float> out) {
  // In runs of a fixed 8, which the compiler turns into vector instructions at -O2; the
  // division by a power of two is an exact multiplication.
  constexpr size_t kRun = 8;
  const int16_t* in = samples.data();
  float* to = out.data();
  const size_t n = samples.size();
  size_t i = 0;
  // Written as i + kRun <= n because n - kRun would wrap around for fewer than 8 samples. With n =
  // 20 this loop converts 16 and the next one the last 4; a frame of 960 is 120 full runs.
  for (; i + kRun <= n; i += kRun) {
    for (size_t j = 0; j < kRun; ++j) to[i + j] = float(in[i + j]) * (1.0f / 32768.0f);
  }
  for (; i < n; ++i) to[i] = float(in[i]) * (1.0f / 32768.0f);
}

}  // namespace kestrel::panel
