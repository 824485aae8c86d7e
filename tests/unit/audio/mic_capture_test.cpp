/*
 * Drives MicCapture through a fake audio platform, manual time and manual doorbells, with the real
 * Opus encoder behind a counting wrapper. Sound fed to the platform is cut into 960-sample frames
 * that are posted with a doorbell ring; encoding, numbering and the onFrame call happen later,
 * when the rig answers the bells. That gap lets the tests close or reopen the gate while frames
 * are still on their way. The other tests cover starting, switching device, stopping, listing
 * inputs and the probe for capture support.
 */
#include "panel/audio/mic_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fakes/fake_audio_platform.h"
#include "support/fakes/manual_doorbells.h"
#include "support/fakes/manual_time.h"

namespace kestrel::panel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A codec whose encoder can be told to fail on chosen calls, to see numbering gaps.
std::vector<bool> failEncodes;
// Counts encoder calls, failed ones included, and serves as the index into failEncodes. Both are
// globals shared by the tests in this file, so each rig resets them.
int encodes = 0;
opus_int32 countedEncode(OpusEncoder* st, const opus_int16* pcm, int frameSize, unsigned char* data,
                         opus_int32 maxBytes) {
  // Calls past the end of failEncodes encode normally, so an empty list means no failure.
  const size_t call = size_t(encodes++);
  if (call < failEncodes.size() && failEncodes[call]) return OPUS_INTERNAL_ERROR;
  return opus_encode(st, pcm, frameSize, data, maxBytes);
}
Result<CodecLibrary> countingOpus() {
  // Works on a copy, so the replaced encode function does not reach other users of the linked
  // library; everything else in it stays the real Opus.
  auto lib = std::make_shared<OpusLibrary>(*linkedOpus());
  lib->encode = countedEncode;
  return CodecLibrary(lib);
}

struct CaptureRig {
  CaptureRig() {
    encodes = 0;
    failEncodes.clear();
  }

  // Starts the capture and returns its answer, which must not come during the call itself but from
  // work that falls due on the manual time. If no answer comes, the caller gets an error result
  // instead of an empty optional.
  Result<CaptureStatus> start(std::optional<std::string> device = std::nullopt) {
    std::optional<Result<CaptureStatus>> result;
    capture.start(std::move(device), [&](Result<CaptureStatus> r) { result = std::move(r); });
    EXPECT_FALSE(result) << "start completes later";
    time.runDue();
    EXPECT_TRUE(result);
    return result ? *result : Result<CaptureStatus>(fail("no answer"));
  }

  // `count` quanta of 128 samples from the microphone.
  void speak(int quanta, float value = 0.25f) {
    std::vector<float> q(128, value);
    for (int i = 0; i < quanta; ++i) platform.feed(q);
  }
  // The UI thread, woken by the processor, collects what it posted.
  void collect() { bells.answer(); }

  // The capture is given pointers to the members declared before it, and its callbacks write to
  // sent and errors. Keep it last: members are destroyed in reverse order, so it goes while those
  // are still alive.
  testing::ManualTime time;
  testing::ManualDoorbells bells;
  testing::FakeAudioPlatform platform;
  CodecLoader codec{{.timers = &time, .load = countingOpus}};
  // Holds the sequence numbers alone; the encoded bytes are ignored, as these tests are about
  // which frames go out and how they are numbered.
  std::vector<uint32_t> sent;
  std::vector<std::string> errors;
  MicCapture capture{
      {.onFrame = [this](uint32_t seq, std::vector<uint8_t>) { sent.push_back(seq); },
       .onError = [this](const std::string& e) { errors.push_back(e); },
       .audio = &platform,
       .codec = &codec,
       .timers = &time,
       .doorbells = &bells}};
};

// Fifteen is the smallest count of quanta that ends on a frame boundary (1920 samples), so no part
// of a frame is left over to shift the counts of a later step.
constexpr int kQuantaPerFrame = 15;  // 15 x 128 = 2 frames of 960
// Two whole frames.
void twoFrames(CaptureRig& rig) {
  rig.speak(kQuantaPerFrame);
}

TEST(MicCapture, StartOpensTheMicrophoneWithProcessingAndReportsEchoCancellation) {
  CaptureRig rig;
  auto status = rig.start("mic:1");
  ASSERT_TRUE(status) << status.error();
  EXPECT_TRUE(status.value().supported);
  EXPECT_EQ(status.value().detail, "capturing");
  EXPECT_EQ(status.value().echoCancellation, true);
  const engine::MicConstraints& asked = rig.platform.lastConstraints;
  EXPECT_TRUE(asked.echoCancellation && asked.noiseSuppression && asked.autoGainControl);
  EXPECT_EQ(asked.channelCount, 1);
  EXPECT_EQ(asked.sampleRate, 48000);
  EXPECT_EQ(asked.deviceId, "mic:1");
  EXPECT_EQ(rig.capture.deviceId(), "mic:1");
  // The microphone is opened before any graph is built, and the source is connected last, once the
  // node it feeds exists.
  EXPECT_THAT(rig.platform.log,
              ElementsAre("open mic:1", "graph", "node", "source", "source.connect"));
  EXPECT_FALSE(rig.capture.isTransmitting());
}

TEST(MicCapture, NumbersFramesFromZeroAtEveryOpeningOfTheGate) {
  CaptureRig rig;
  ASSERT_TRUE(rig.start());
  twoFrames(rig);  // gate closed: nothing is even made
  rig.collect();
  EXPECT_THAT(rig.sent, IsEmpty());

  rig.capture.setTransmitting(true);
  twoFrames(rig);
  rig.collect();
  rig.capture.setTransmitting(true);  // already open: the numbering goes on
  twoFrames(rig);
  rig.collect();
  EXPECT_THAT(rig.sent, ElementsAre(0, 1, 2, 3));

  // Closing and opening again starts a new transmission, so the numbers restart at 0, unlike the
  // repeated open above.
  rig.capture.setTransmitting(false);
  rig.capture.setTransmitting(true);
  twoFrames(rig);
  rig.collect();
  EXPECT_THAT(rig.sent, ElementsAre(0, 1, 2, 3, 0, 1));
  EXPECT_THAT(rig.errors, IsEmpty());
}

TEST(MicCapture, NothingWakesTheUiThreadWhileTheGateIsClosed) {
  CaptureRig rig;
  ASSERT_TRUE(rig.start());
  EXPECT_EQ(rig.time.pendingCount(), 0u) << "no timer polls for frames";
  // 375 x 128 is 48000 samples, one second at 48 kHz.
  rig.speak(375);  // a second of microphone
  EXPECT_EQ(rig.bells.rings(), 0u);

  rig.capture.setTransmitting(true);
  twoFrames(rig);
  EXPECT_EQ(rig.bells.rings(), 2u) << "one wake-up for each frame posted";
  rig.collect();
  EXPECT_THAT(rig.sent, ElementsAre(0, 1));
}

TEST(MicCapture, FramesArrivingAfterTheGateClosedAreDroppedUnencoded) {
  CaptureRig rig;
  ASSERT_TRUE(rig.start());
  rig.capture.setTransmitting(true);
  twoFrames(rig);  // posted, not yet collected
  rig.capture.setTransmitting(false);
  rig.collect();
  EXPECT_THAT(rig.sent, IsEmpty());
  // Encoding waits for the collecting step and comes after the check of the gate, so a frame
  // dropped there costs no encoder call.
  EXPECT_EQ(encodes, 0);
}

TEST(MicCapture, FramesOfAnEarlierOpeningNeverJoinTheNextTransmission) {
  CaptureRig rig;
  ASSERT_TRUE(rig.start());
  rig.capture.setTransmitting(true);
  twoFrames(rig);  // posted during the first opening, still on their way...
  rig.capture.setTransmitting(false);
  rig.capture.setTransmitting(true);  // ...when the gate closes and opens again
  // The gate is open again at this point, so checking that alone would let the two old frames
  // through; they have to be told apart by the opening they were made in.
  rig.collect();
  EXPECT_THAT(rig.sent, IsEmpty());
  twoFrames(rig);
  rig.collect();
  EXPECT_THAT(rig.sent, ElementsAre(0, 1));
}

TEST(MicCapture, AFrameThatFailsToEncodeLeavesAGapInTheNumbering) {
  CaptureRig rig;
  ASSERT_TRUE(rig.start());
  // Has to come after the rig is built, since its constructor clears the list. The second encoder
  // call is the one that fails.
  failEncodes = {false, true, false};
  rig.capture.setTransmitting(true);
  // 23 x 128 is 2944 samples, enough for three frames of 960 with 64 left over; 22 quanta would
  // give two.
  rig.speak(23);  // three frames
  rig.collect();
  // The failed frame keeps number 1, so a receiver can see that something is missing between 0 and
  // 2.
  EXPECT_THAT(rig.sent, ElementsAre(0, 2));
  EXPECT_THAT(rig.errors, ElementsAre("opus_encode failed: opus error -3"));
}

TEST(MicCapture, UseDeviceWhileTransmittingKeepsTheGateAndTheNumbering) {
  CaptureRig rig;
  rig.platform.inputs.push_back({"usb:2", "Headset"});
  ASSERT_TRUE(rig.start());
  rig.capture.setTransmitting(true);
  twoFrames(rig);
  rig.collect();
  std::optional<Result<CaptureStatus>> switched;
  // The switch is answered later, like a start, so nothing may be concluded from it before the due
  // work has run.
  rig.capture.useDevice("usb:2", [&](Result<CaptureStatus> r) { switched = r; });
  rig.time.runDue();
  ASSERT_TRUE(switched && switched->ok() && switched->value().supported);
  EXPECT_TRUE(rig.capture.isTransmitting());
  EXPECT_EQ(rig.capture.deviceId(), "usb:2");
  EXPECT_EQ(rig.platform.lastConstraints.deviceId, "usb:2");
  twoFrames(rig);
  rig.collect();
  // Changing the microphone does not count as a new opening: the numbers go on from 1 to 2 within
  // the same transmission.
  EXPECT_THAT(rig.sent, ElementsAre(0, 1, 2, 3));
}

TEST(MicCapture, StopReleasesEverythingInOrderAndClosesTheGate) {
  CaptureRig rig;
  ASSERT_TRUE(rig.start());
  rig.capture.setTransmitting(true);
  // Forgets the entries made while starting, so that the log holds just the releases.
  rig.platform.log.clear();
  rig.capture.stop();
  EXPECT_THAT(rig.platform.log, ElementsAre("node.disconnect", "source.disconnect",
                                            "stream.stopTracks", "graph.close"));
  EXPECT_FALSE(rig.capture.isTransmitting());
  EXPECT_FALSE(rig.platform.connected());
  EXPECT_EQ(rig.time.pendingCount(), 0u) << "no more collecting";
  rig.capture.stop();
  EXPECT_EQ(rig.platform.log.size(), 4u) << "a second stop has nothing to release";
}

TEST(MicCapture, ListsInputsLabellingNamelessOnesByPosition) {
  CaptureRig rig;
  rig.platform.inputs = {{"a", ""}, {"b", "USB Headset"}, {"c", ""}};
  std::vector<InputDevice> listed;
  rig.capture.listInputs([&](Result<std::vector<InputDevice>> r) { listed = r.value(); });
  rig.time.runDue();
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].label, "INPUT 1");
  EXPECT_EQ(listed[1].label, "USB Headset");
  // The number is the place in the whole list, not among the nameless inputs, so the third device
  // is INPUT 3 and not INPUT 2.
  EXPECT_EQ(listed[2].label, "INPUT 3");
  EXPECT_EQ(listed[2].deviceId, "c");
}

TEST(MicCapture, FailuresToStart) {
  {
    CaptureRig rig;
    rig.platform.refuseMicrophone = "Permission denied";
    auto status = rig.start();
    // A refused microphone is an error result, whereas the stream without a track below is a
    // successful result whose status says unsupported.
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), "Permission denied");
    EXPECT_THAT(rig.platform.log, IsEmpty()) << "nothing held";
  }
  {
    CaptureRig rig;
    rig.platform.trackless = true;
    auto status = rig.start();
    ASSERT_TRUE(status);
    EXPECT_FALSE(status.value().supported);
    EXPECT_EQ(status.value().detail, "the microphone request returned no audio track");
    rig.capture.stop();
    // No graph or node was made for a stream without a track, so stopping its tracks is the whole
    // release.
    EXPECT_THAT(rig.platform.log, ElementsAre("open default", "stream.stopTracks"))
        << "the stream is held until stop";
  }
}

// The facilities are taken away from the last check to the first while the earlier faults stay in
// place. The reported detail therefore shows which check comes first: the processor, then the
// microphone, then the codec.
TEST(ProbeCaptureSupport, ChecksTheFacilitiesInOrderThenTheCodec) {
  testing::ManualTime time;
  auto probe = [&](testing::FakeAudioPlatform* platform, CodecLoader& codec) {
    CaptureStatus status;
    probeCaptureSupport(platform, codec, time,
                        [&](Result<CaptureStatus> r) { status = r.value(); });
    time.runDue();
    return status;
  };
  CodecLoader working({.timers = &time});
  CodecLoader broken(
      {.timers = &time, .load = []() -> Result<CodecLibrary> { return fail("no such library"); }});
  testing::FakeAudioPlatform platform;

  CaptureStatus ok = probe(&platform, working);
  EXPECT_TRUE(ok.supported);
  EXPECT_THAT(ok.detail, ::testing::HasSubstr("libopus"));
  EXPECT_THAT(ok.detail, ::testing::HasSubstr("pcm-capture"));

  EXPECT_EQ(probe(&platform, broken).detail, "libopus failed to load: no such library");
  platform.microphones = false;
  EXPECT_EQ(probe(&platform, broken).detail, "no microphone access on this platform");
  platform.processors = false;
  EXPECT_EQ(probe(&platform, broken).detail, "no audio-thread processor on this platform");
  // With no platform at all the answer is still a status, even though the codec would load.
  EXPECT_FALSE(probe(nullptr, working).supported);
}

}  // namespace
}  // namespace kestrel::panel
