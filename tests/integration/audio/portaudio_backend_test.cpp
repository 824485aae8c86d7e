// PortAudio on whatever this machine has: probing stays quiet, and a machine without sound
// gets a plain answer rather than a crash or a hang.
#include "panel/engine/backends/portaudio_backend.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "panel/engine/audio_engine.h"
#include "panel/engine/backends/default_backend.h"

namespace kestrel::panel::engine {
namespace {

// Runs `f` with standard error sent to a file, and returns what was written there.
template <class F>
std::string stderrOf(F f) {
  char path[] = "/tmp/kestrel-stderr-XXXXXX";
  const int file = mkstemp(path);
  const int saved = dup(STDERR_FILENO);
  fflush(stderr);
  dup2(file, STDERR_FILENO);
  f();
  fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  close(file);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  unlink(path);
  return text.str();
}

TEST(PortAudioBackend, ProbingTheDevicesPrintsNothing) {
  Result<std::unique_ptr<PortAudioBackend>> backend = fail("not run");
  EXPECT_EQ(stderrOf([&] { backend = PortAudioBackend::create(); }), "");
  ASSERT_TRUE(backend) << backend.error();
  for (const DeviceInfo& d : backend.value()->outputs()) EXPECT_FALSE(d.deviceId.empty());
}

TEST(PortAudioBackend, WithoutDevicesTheEngineAnswersNoOutputAndNoInput) {
  auto backend = PortAudioBackend::create();
  ASSERT_TRUE(backend);
  if (!backend.value()->outputs().empty() || !backend.value()->inputs().empty()) {
    GTEST_SKIP() << "this machine has sound devices";
  }
  AudioEngine audio({.backend = backend.value().get()});
  EXPECT_FALSE(audio.hasOutput());
  EXPECT_EQ(audio.createOutputGraph().error(), "no audio output");
  EXPECT_EQ(audio.openMicrophone({}).error(), "no audio input");
  EXPECT_EQ(openDefaultBackend({.virtualFallback = false, .soundServer = false}), nullptr);
  auto fallback = openDefaultBackend({.soundServer = false});
  ASSERT_NE(fallback, nullptr);
  EXPECT_FALSE(fallback->outputs().empty());
}

}  // namespace
}  // namespace kestrel::panel::engine
