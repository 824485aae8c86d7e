/*
 * Pins the byte layout of an audio frame in both directions: a type byte of 1, the sequence number
 * as four big-endian bytes, then the packet.
 */
#include "panel/radio/audio_frame.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kestrel::panel {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

std::vector<uint8_t> bytes(std::initializer_list<uint8_t> list) {
  return list;
}

TEST(AudioFrame, EncodesTypeBigEndianSequenceAndPacket) {
  const auto packet = bytes({0xAA, 0xBB});
  EXPECT_THAT(encodeAudioFrame(0x01020304, packet), ElementsAre(1, 1, 2, 3, 4, 0xAA, 0xBB));
  EXPECT_THAT(encodeAudioFrame(4294967295u, {}), ElementsAre(1, 0xFF, 0xFF, 0xFF, 0xFF));
  // The sequence field keeps only the low 32 bits: 4294967296 is 2^32 and wraps to 0, and seven
  // more gives 7.
  EXPECT_THAT(encodeAudioFrame(4294967296u, {}), ElementsAre(1, 0, 0, 0, 0));
  EXPECT_THAT(encodeAudioFrame(4294967296u + 7, {}), ElementsAre(1, 0, 0, 0, 7));
}

TEST(AudioFrame, DecodesOnlyFramesOfTypeOneWithAPacket) {
  EXPECT_FALSE(decodeAudioFrame({}));
  EXPECT_FALSE(decodeAudioFrame(bytes({1, 0, 0, 0, 9})));        // header only
  EXPECT_FALSE(decodeAudioFrame(bytes({2, 0, 0, 0, 9, 0x42})));  // foreign type

  const auto six = bytes({1, 0xFF, 0xFF, 0xFF, 0xFE, 0x42});
  const auto frame = decodeAudioFrame(six);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->seq, 4294967294u);
  EXPECT_THAT(frame->opus, ElementsAre(0x42));

  const auto packet = bytes({9, 8, 7, 6, 5, 4, 3});
  const auto encoded = encodeAudioFrame(123456, packet);
  const auto back = decodeAudioFrame(encoded);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->seq, 123456u);
  EXPECT_THAT(back->opus, ElementsAreArray(packet));
  // The packet starts after the five header bytes inside the caller's buffer, so `encoded` has to
  // outlive `back`.
  EXPECT_EQ(back->opus.data(), encoded.data() + 5);  // a view, not a copy
}

}  // namespace
}  // namespace kestrel::panel
