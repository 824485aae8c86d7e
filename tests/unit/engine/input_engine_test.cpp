// The input side of the engine: microphone streams, quanta and the processor's lifetime.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "panel/engine/audio_engine.h"
#include "panel/engine/backends/virtual_backend.h"
#include "support/audio/allocation_counter.h"

namespace kestrel::panel::engine {
namespace {

using ::testing::Each;

// Records the quanta it is given. Only for tests: it allocates on the audio thread.
class RecordingProcessor : public CaptureProcessor {
 public:
  void process(std::span<const float> channel) override {
    sizes.push_back(channel.size());
    samples.insert(samples.end(), channel.begin(), channel.end());
  }
  std::vector<size_t> sizes;
  std::vector<float> samples;
};

struct Capture {
  std::unique_ptr<MicStream> stream;
  std::unique_ptr<CaptureGraph> graph;
  std::unique_ptr<ProcessorNode> node;
  std::unique_ptr<StreamSource> source;
};

Capture capture(AudioEngine& audio, std::shared_ptr<CaptureProcessor> processor,
                MicConstraints constraints) {
  Capture c;
  c.stream = audio.openMicrophone(constraints).value();
  c.graph = audio.createCaptureGraph().value();
  c.node = c.graph->createProcessorNode(std::move(processor)).value();
  c.source = c.graph->createSource(*c.stream).value();
  EXPECT_TRUE(c.source->connect(*c.node));
  return c;
}

constexpr MicConstraints kUnprocessed{
    .echoCancellation = false, .noiseSuppression = false, .autoGainControl = false};

TEST(InputEngine, DeviceBlocksOfAnySizeReachTheProcessorAsWhole10MsQuantaInOrder) {
  VirtualBackend device;
  AudioEngine audio({.backend = &device});
  auto processor = std::make_shared<RecordingProcessor>();
  Capture c = capture(audio, processor, kUnprocessed);
  std::vector<float> signal(10000);
  for (size_t i = 0; i < signal.size(); ++i) signal[i] = float(i) / 10000.0f;
  device.queueInput(signal);
  device.step(333);
  device.step(1);
  EXPECT_TRUE(processor->sizes.empty());
  device.step(146);  // completes the first 10 ms: it goes on at once, nothing held back
  EXPECT_EQ(processor->samples.size(), 480u);
  for (size_t block : {127u, 4000u, 2000u, 3412u}) device.step(block);
  EXPECT_THAT(processor->sizes, Each(480u));
  // What is left of the last 10 ms waits for the rest of it.
  const size_t delivered = (10000 / 480) * 480;
  ASSERT_EQ(processor->samples.size(), delivered);
  EXPECT_TRUE(std::equal(processor->samples.begin(), processor->samples.end(), signal.begin()));
}

TEST(InputEngine, ProcessingRunsOnEveryBlockAndReportsEchoCancellation) {
  VirtualBackend device;
  AudioEngine audio({.backend = &device});
  auto processor = std::make_shared<RecordingProcessor>();
  Capture c = capture(audio, processor, {});
  EXPECT_TRUE(c.stream->echoCancellation());
  std::vector<float> noise(48000);
  uint32_t x = 1;
  for (float& s : noise) s = float((x = x * 1664525 + 1013904223) >> 8) / float(1 << 24) - 0.5f;
  device.queueInput(noise);
  for (int i = 0; i < 100; ++i) device.step(480);
  EXPECT_THAT(processor->sizes, Each(480u));
  EXPECT_EQ(processor->samples.size(), 48000u);
  EXPECT_FALSE(std::equal(processor->samples.begin(), processor->samples.end(), noise.begin()))
      << "the processing changed the signal";

  c = {};
  auto plain = audio.openMicrophone(kUnprocessed);
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_FALSE(plain.value()->echoCancellation());
}

TEST(InputEngine, OneMicrophoneAtATimeAndOnlyTheDeviceNamed) {
  VirtualBackend device({.inputs = {{"usb:1", "Headset"}, {"usb:2", ""}}});
  AudioEngine audio({.backend = &device});
  EXPECT_EQ(audio.listInputs().size(), 2u);
  MicConstraints second = kUnprocessed;
  second.deviceId = "usb:2";
  auto mic = audio.openMicrophone(second);
  ASSERT_TRUE(mic);
  EXPECT_EQ(device.inputDeviceId(), "usb:2");
  EXPECT_EQ(audio.openMicrophone(kUnprocessed).error(), "audio input is busy");
  mic.value()->stopTracks();
  EXPECT_FALSE(device.inputOpen());
  MicConstraints missing = kUnprocessed;
  missing.deviceId = "usb:3";
  EXPECT_EQ(audio.openMicrophone(missing).error(), "audio input device not found");
  MicConstraints stereo = kUnprocessed;
  stereo.channelCount = 2;
  EXPECT_FALSE(audio.openMicrophone(stereo));
  EXPECT_TRUE(audio.openMicrophone(kUnprocessed));
}

TEST(InputEngine, ADetachedProcessorIsHandedBackAndNoLongerFed) {
  VirtualBackend device;
  AudioEngine audio({.backend = &device});
  auto processor = std::make_shared<RecordingProcessor>();
  std::weak_ptr<RecordingProcessor> watch = processor;
  Capture c = capture(audio, processor, kUnprocessed);
  device.step(960);
  const size_t before = processor->sizes.size();
  EXPECT_GT(before, 0u);
  c.node->disconnect();
  device.step(960);
  EXPECT_EQ(processor->sizes.size(), before);
  processor.reset();
  c.source->disconnect();
  c.stream->stopTracks();
  c.node.reset();
  EXPECT_TRUE(watch.expired()) << "released on the UI thread once the audio thread let go";
}

// Sums what it is given, in place: a processor that allocates nothing itself.
class SummingProcessor : public CaptureProcessor {
 public:
  void process(std::span<const float> channel) override {
    for (float s : channel) sum += s;
  }
  double sum = 0;
};

TEST(InputEngine, TheCapturePathAllocatesNothingWithProcessingOn) {
  VirtualBackend device;
  AudioEngine audio({.backend = &device});
  auto graph = audio.createOutputGraph().value();
  auto gain = graph->createGain().value();
  // A second of tone, two of silence (the echo canceller rests), and the tone again (it wakes).
  std::vector<float> tone(48000 * 4, 0.0f);
  for (size_t i = 0; i < tone.size(); ++i) {
    if (i < 48000 || i >= 48000 * 3) tone[i] = 0.3f * float(std::sin(double(i) * 0.05));
  }
  ASSERT_TRUE(graph->startBuffer(*gain, tone, 0));
  auto processor = std::make_shared<SummingProcessor>();
  Capture c = capture(audio, processor, {});
  device.step(4800);  // the processing sets itself up on its first blocks
  // Render and capture by hand, without the virtual device's own bookkeeping: the output
  // feeds the echo reference, and the microphone hears the output, in blocks of any size.
  std::vector<float> out(480);
  std::vector<float> heard(480);
  kestrel::testing::CountAllocations allocations;
  for (int i = 0; i < 390; ++i) {
    device.renderInto(out);
    for (size_t k = 0; k < out.size(); ++k) heard[k] = out[k] * 0.5f;
    const size_t split = 100 + size_t(i) % 300;
    device.deliverInput(std::span<const float>(heard).first(split));
    device.deliverInput(std::span<const float>(heard).subspan(split));
  }
  EXPECT_EQ(allocations.count(), 0u);
  EXPECT_NE(processor->sum, 0.0);
}

TEST(InputEngine, WithoutAnInputDeviceTheMicrophoneIsRefused) {
  VirtualBackend none({.inputs = {}});
  AudioEngine audio({.backend = &none});
  EXPECT_FALSE(audio.hasInput());
  EXPECT_TRUE(audio.listInputs().empty());
  EXPECT_EQ(audio.openMicrophone({}).error(), "no audio input");
}

}  // namespace
}  // namespace kestrel::panel::engine
