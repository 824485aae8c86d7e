/*
 * Runs the Opus voice encoder and decoder wrappers against the linked libopus, and against tables
 * of function pointers whose entries return chosen errors. A coder is given its table on creation
 * and calls the codec through it, so a test can swap one entry to watch or fail that call. Results
 * hold either a value or an error text, and the failure tests compare the text. The last tests
 * cover the conversion to float and the codec loader, whose completions run once the manual clock
 * is told to run what is due.
 */
#include "panel/audio/opus_codec.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <numbers>

#include "panel/audio/codec_loader.h"
#include "support/fakes/manual_time.h"

namespace kestrel::panel {
namespace {

// The phase starts at zero on each call, so equal arguments give identical samples. An amplitude
// above 32767 would put the cast out of the int16 range; the default of 12000 stays well inside
// it.
std::vector<int16_t> tone(size_t count, double hz = 440, double amplitude = 12000) {
  std::vector<int16_t> samples(count);
  for (size_t i = 0; i < count; ++i) {
    samples[i] = static_cast<int16_t>(
        amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / SAMPLE_RATE));
  }
  return samples;
}

TEST(VoiceEncoder, RefusesAnythingButOneFrameAndStaysUsable) {
  auto encoder = VoiceEncoder::create(linkedOpus(), 24000);
  ASSERT_TRUE(encoder) << encoder.error();
  // One sample short, one over and none at all. The expected text carries no libopus error code:
  // the count is refused by the wrapper's own check.
  for (size_t count : {959u, 961u, 0u}) {
    auto packet = encoder.value().encode(tone(count));
    ASSERT_FALSE(packet);
    EXPECT_EQ(packet.error(), "expected 960 samples, got " + std::to_string(count));
  }
  // The same encoder is used again, so the three refusals must have left its state fit to code a
  // full frame.
  auto packet = encoder.value().encode(tone(FRAME_SAMPLES));
  ASSERT_TRUE(packet) << packet.error();
  EXPECT_GT(packet.value().size(), 0u);
  EXPECT_LE(packet.value().size(), size_t(MAX_PACKET_BYTES));
}

TEST(VoiceEncoder, AfterAResetCodesLikeAFreshEncoder) {
  auto used = VoiceEncoder::create(linkedOpus(), 24000);
  auto fresh = VoiceEncoder::create(linkedOpus(), 24000);
  ASSERT_TRUE(used && fresh);
  const std::vector<int16_t> before = tone(FRAME_SAMPLES, 300), after = tone(FRAME_SAMPLES, 700);
  // Five frames at another pitch build up a history which, if it survived the reset, would shape
  // the next packet.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(used.value().encode(before));
  ASSERT_TRUE(used.value().reset());
  // The packets are compared byte for byte, which works because libopus codes the same input from
  // the same state and settings alike. The reset therefore has to clear the signal history yet
  // keep the bitrate given at creation.
  EXPECT_EQ(used.value().encode(after).value(), fresh.value().encode(after).value())
      << "nothing of the earlier frames is left in the packet";
}

TEST(VoiceDecoder, AcceptsPacketsUpToTheMaximumAndNamesTheSizeBeyondIt) {
  auto decoder = VoiceDecoder::create(linkedOpus());
  ASSERT_TRUE(decoder);
  // 3828 bytes of nonsense get to libopus, which refuses them as a packet.
  auto atMax = decoder.value().decode(std::vector<uint8_t>(3828, 0xFF));
  ASSERT_FALSE(atMax);
  // Only the label and the minus sign are pinned, not which error code libopus picks for the
  // nonsense.
  EXPECT_THAT(atMax.error(), ::testing::StartsWith("opus_decode failed: opus error -"));
  // One byte past the limit the text changes from the labelled libopus failure to the wrapper's
  // own, so the size is checked before the packet is handed on.
  auto over = decoder.value().decode(std::vector<uint8_t>(3829, 0));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "opus packet of 3829 bytes is over the maximum");
  // libopus would conceal 120 ms for an empty packet: it is refused instead.
  EXPECT_EQ(decoder.value().decode({}).error(), "opus packet of 0 bytes is empty");
}

// The packet is made with libopus directly because VoiceEncoder takes just 960 samples at a time.
// At 48000 Hz 120 ms is 5760 samples, six times that, and the decoder's output buffer must have
// room for them all.
TEST(VoiceDecoder, DecodesA120MillisecondPacketWhole) {
  int error = 0;
  OpusEncoder* raw = opus_encoder_create(SAMPLE_RATE, 1, OPUS_APPLICATION_VOIP, &error);
  ASSERT_EQ(error, OPUS_OK);
  std::vector<int16_t> pcm = tone(MAX_DECODE_SAMPLES);
  std::vector<uint8_t> packet(MAX_PACKET_BYTES);
  const int bytes =
      opus_encode(raw, pcm.data(), MAX_DECODE_SAMPLES, packet.data(), MAX_PACKET_BYTES);
  // Freed before the next assertion, since a failing ASSERT returns from the test and would leak
  // the encoder.
  opus_encoder_destroy(raw);
  ASSERT_GT(bytes, 0);
  // An Opus packet does not state its own total length, so the buffer is cut to the bytes written;
  // otherwise the unused rest would be decoded as part of the packet.
  packet.resize(size_t(bytes));

  auto decoder = VoiceDecoder::create(linkedOpus());
  ASSERT_TRUE(decoder);
  auto samples = decoder.value().decode(packet);
  ASSERT_TRUE(samples) << samples.error();
  EXPECT_EQ(samples.value().size(), size_t(MAX_DECODE_SAMPLES));
}

TEST(VoiceDecoder, ConcealsOneFrameFromItsState) {
  auto encoder = VoiceEncoder::create(linkedOpus(), 24000);
  auto decoder = VoiceDecoder::create(linkedOpus());
  ASSERT_TRUE(encoder && decoder);
  std::vector<int16_t> signal = tone(FRAME_SAMPLES * 6);
  // Five decoded frames give the decoder a history of the tone to extrapolate from. A fresh
  // decoder would have nothing to continue.
  for (int f = 0; f < 5; ++f) {
    auto packet =
        encoder.value().encode(std::span(signal).subspan(size_t(f) * FRAME_SAMPLES, FRAME_SAMPLES));
    ASSERT_TRUE(packet);
    ASSERT_TRUE(decoder.value().decode(packet.value()));
  }
  auto concealed = decoder.value().decodeLost();
  ASSERT_TRUE(concealed) << concealed.error();
  ASSERT_EQ(concealed.value().size(), size_t(FRAME_SAMPLES));
  // Concealment continues the tone rather than going silent.
  double energy = 0;
  for (int16_t s : concealed.value()) energy += double(s) * s;
  // The tone's own RMS is 12000 / sqrt(2), about 8485. The bound of 1000 allows for the fading
  // that concealment applies but not for silence.
  EXPECT_GT(std::sqrt(energy / FRAME_SAMPLES), 1000);
}

// The encoder state the adapter made, caught on its way through opus_encoder_init.
OpusEncoder* madeEncoder = nullptr;
// Has the signature of opus_encoder_init so that it fits the table entry, and forwards the call,
// leaving a fully working encoder. The recorded pointer is borrowed: it may be used only while the
// encoder that owns the state is alive.
int recordEncoderInit(OpusEncoder* st, opus_int32 fs, int channels, int application) {
  madeEncoder = st;
  return opus_encoder_init(st, fs, channels, application);
}

TEST(VoiceEncoder, LibopusReportsVoiceModeAndTheBitrateAskedFor) {
  // A copy of the table is changed, so the replaced entry stays within this test.
  auto lib = std::make_shared<OpusLibrary>(*linkedOpus());
  lib->encoderInit = recordEncoderInit;
  auto encoder = VoiceEncoder::create(lib, 24000);
  ASSERT_TRUE(encoder);
  opus_int32 application = 0, bitrate = 0, rate = 0;
  // The settings are read back from libopus through the recorded state, so they show what really
  // reached the codec and not what the wrapper remembers.
  ASSERT_EQ(opus_encoder_ctl(madeEncoder, OPUS_GET_APPLICATION(&application)), OPUS_OK);
  ASSERT_EQ(opus_encoder_ctl(madeEncoder, OPUS_GET_BITRATE(&bitrate)), OPUS_OK);
  ASSERT_EQ(opus_encoder_ctl(madeEncoder, OPUS_GET_SAMPLE_RATE(&rate)), OPUS_OK);
  EXPECT_EQ(application, OPUS_APPLICATION_VOIP);
  EXPECT_EQ(bitrate, 24000);
  EXPECT_EQ(rate, 48000);

  ASSERT_TRUE(encoder.value().setBitrate(16000));
  ASSERT_EQ(opus_encoder_ctl(madeEncoder, OPUS_GET_BITRATE(&bitrate)), OPUS_OK);
  EXPECT_EQ(bitrate, 16000);
}

TEST(VoiceCoder, DestroyTwiceDoesNothingTheSecondTime) {
  auto encoder = VoiceEncoder::create(linkedOpus(), 24000);
  auto decoder = VoiceDecoder::create(linkedOpus());
  ASSERT_TRUE(encoder && decoder);
  encoder.value().destroy();
  encoder.value().destroy();
  decoder.value().destroy();
  decoder.value().destroy();
  EXPECT_TRUE(encoder.value().destroyed());
  EXPECT_TRUE(decoder.value().destroyed());
  // Using a destroyed decoder must come back as an error result, without touching the state that
  // is gone.
  EXPECT_FALSE(decoder.value().decodeLost());
}

// A codec library whose every call answers -1, to reach each label.
int sizeOf(int) {
  // The stubs below ignore the state they are given, so this size need not match that of a real
  // coder.
  return 64;
}
int refuseEncoderInit(OpusEncoder*, opus_int32, int, int) {
  return -1;
}
int acceptEncoderInit(OpusEncoder*, opus_int32, int, int) {
  return 0;
}
// The variadic signature is required: a function with a fixed parameter list would not convert to
// the type of the table's ctl entry.
int refuseCtl(OpusEncoder*, int, ...) {
  return -1;
}
int acceptCtl(OpusEncoder*, int, ...) {
  return 0;
}
// Encode answers -3 and decode -4, unlike the -1 of the init and ctl stubs, so a message also
// shows that the code came from the right call.
opus_int32 refuseEncode(OpusEncoder*, const opus_int16*, int, unsigned char*, opus_int32) {
  return -3;
}
int refuseDecoderInit(OpusDecoder*, opus_int32, int) {
  return -1;
}
int acceptDecoderInit(OpusDecoder*, opus_int32, int) {
  return 0;
}
int refuseDecode(OpusDecoder*, const unsigned char*, opus_int32, opus_int16*, int, int) {
  return -4;
}

// The two flags choose how far creating an encoder gets: past init, then past setting the bitrate.
// Decoder init succeeds here, while encode and decode always fail, so their errors can be reached
// on a coder that was created normally.
CodecLibrary library(bool encoderInit, bool ctl) {
  auto lib = std::make_shared<OpusLibrary>();
  lib->encoderGetSize = sizeOf;
  lib->decoderGetSize = sizeOf;
  lib->encoderInit = encoderInit ? acceptEncoderInit : refuseEncoderInit;
  lib->encoderCtl = ctl ? acceptCtl : refuseCtl;
  lib->encode = refuseEncode;
  lib->decoderInit = acceptDecoderInit;
  lib->decode = refuseDecode;
  return lib;
}

TEST(CheckOpus, EveryCallFailsWithItsLabelAndTheResult) {
  EXPECT_EQ(VoiceEncoder::create(library(false, true), 24000).error(),
            "opus_encoder_init failed: opus error -1");
  EXPECT_EQ(VoiceEncoder::create(library(true, false), 24000).error(),
            "OPUS_SET_BITRATE failed: opus error -1");
  auto encoder = VoiceEncoder::create(library(true, true), 24000);
  ASSERT_TRUE(encoder);
  EXPECT_EQ(encoder.value().encode(tone(960)).error(), "opus_encode failed: opus error -3");

  // library() has no flag for decoder init, so that entry is replaced in a copy.
  auto refusing = std::make_shared<OpusLibrary>(*library(true, true));
  refusing->decoderInit = refuseDecoderInit;
  EXPECT_EQ(VoiceDecoder::create(refusing).error(), "opus_decoder_init failed: opus error -1");
  auto decoder = VoiceDecoder::create(library(true, true));
  ASSERT_TRUE(decoder);
  // Two bytes pass the checks for empty and oversized packets, so the call gets as far as the
  // failing decode entry.
  EXPECT_EQ(decoder.value().decode(std::vector<uint8_t>{1, 2}).error(),
            "opus_decode failed: opus error -4");
  // Both paths end in the same table entry; the label alone tells a lost frame from a bad packet.
  EXPECT_EQ(decoder.value().decodeLost().error(), "opus_decode (plc) failed: opus error -4");

  // Results of zero and above are passed through as values, since encode and decode return counts
  // there; only negative ones are errors.
  EXPECT_EQ(checkOpus("x", 7).value(), 7);
  EXPECT_EQ(checkOpus("x", 0).value(), 0);
}

TEST(Int16ToFloat, MapsTheEndPointsAndZero) {
  const std::vector<int16_t> in = {-32768, 0, 32767, 16384};
  // The scale is 1/32768, so 32767 gives 0.999969482421875 and never quite 1. Dividing by a power
  // of two is exact in float, hence the plain equality below. The fifth place holds 9 to reveal a
  // write past the four inputs.
  std::vector<float> out(5, 9.0f);
  int16ToFloat(in, out);
  EXPECT_EQ(out[0], -1.0f);
  EXPECT_EQ(out[1], 0.0f);
  EXPECT_EQ(out[2], 0.999969482421875f);
  EXPECT_EQ(out[3], 0.5f);
  EXPECT_EQ(out[4], 9.0f) << "places beyond the input are left alone";
}

TEST(CodecLoader, LoadsOnceAndAnswersLater) {
  testing::ManualTime time;
  int loads = 0;
  CodecLoader loader({.timers = &time, .load = [&]() -> Result<CodecLibrary> {
                        ++loads;
                        return linkedOpus();
                      }});
  std::vector<CodecLibrary> got;
  loader.loadCodec([&](Result<CodecLibrary> r) { got.push_back(r.value()); });
  // The second request arrives while the first is still unanswered and must join it instead of
  // starting another load.
  loader.loadCodec([&](Result<CodecLibrary> r) { got.push_back(r.value()); });
  EXPECT_TRUE(got.empty()) << "completions never run inside the call";
  time.runDue();
  ASSERT_EQ(got.size(), 2u);
  // Compares the shared pointers, so both callers hold the very same library object.
  EXPECT_EQ(got[0], got[1]);
  loader.loadCodec([&](Result<CodecLibrary> r) { got.push_back(r.value()); });
  time.runDue();
  EXPECT_EQ(got[2], got[0]);
  EXPECT_EQ(loads, 1);
}

TEST(CodecLoader, RemembersAFailureWithoutTryingAgain) {
  testing::ManualTime time;
  int loads = 0;
  CodecLoader loader({.timers = &time, .load = [&]() -> Result<CodecLibrary> {
                        ++loads;
                        return fail("libopus.so.0: cannot open shared object file");
                      }});
  std::vector<std::string> errors;
  for (int i = 0; i < 3; ++i) {
    loader.loadCodec([&](Result<CodecLibrary> r) { errors.push_back(r.error()); });
    // Each request is answered before the next is made, so the second and third find a failure
    // already known.
    time.runDue();
  }
  EXPECT_THAT(errors, ::testing::Each(std::string("libopus.so.0: cannot open shared object file")));
  // Each() also holds for an empty list, so the count is needed to prove that the three requests
  // were answered.
  EXPECT_EQ(errors.size(), 3u);
  EXPECT_EQ(loads, 1);
}

}  // namespace
}  // namespace kestrel::panel
