// Keying up from idle: the time from the transmit gate opening to the first encoded frame, on
// a private PulseAudio daemon's null source, with the microphone left idle for 3 s before
// every opening (long enough for an idle radio to have put it to rest). Wall time, one run of
// 30 openings; prints the median, the 95th percentile and the worst.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "panel/audio/mic_capture.h"
#include "panel/engine/audio_engine.h"
#include "panel/engine/backends/pulse_backend.h"
#include "panel/platform/qt/qt_doorbells.h"
#include "panel/platform/qt/qt_timers.h"
#include "panel/platform/system_clocks.h"
#include "support/audio/pulse_daemon.h"
#include "support/program/qt_wait.h"

using namespace kestrel::panel;

int main() {
  kestrel::testing::PulseDaemon daemon;
  if (!daemon.error().empty()) {
    std::fprintf(stderr, "keyup: %s\n", daemon.error().c_str());
    return 1;
  }
  daemon.makeDefault();
  kestrel::testing::qtApp();
  QtTimers timers;
  QtDoorbells doorbells;
  SteadyClock clock;
  auto backend = engine::PulseBackend::create();
  if (!backend) {
    std::fprintf(stderr, "keyup: %s\n", backend.error().c_str());
    return 1;
  }
  engine::ThreadDeviceWorker worker;
  engine::AudioEngine audio({.backend = backend.value().get(),
                             .timers = &timers,
                             .clock = &clock,
                             .doorbells = &doorbells,
                             .worker = &worker});
  CodecLoader codec({.timers = &timers});
  QElapsedTimer since;
  qint64 firstFrameNs = -1;
  MicCapture capture({.onFrame =
                          [&](uint32_t, std::vector<uint8_t>) {
                            if (firstFrameNs < 0) firstFrameNs = since.nsecsElapsed();
                          },
                      .audio = &audio,
                      .codec = &codec,
                      .timers = &timers,
                      .doorbells = &doorbells});
  bool started = false;
  capture.start(std::nullopt,
                [&](kestrel::Result<CaptureStatus> r) { started = r.ok() && r.value().supported; });
  if (!kestrel::testing::waitFor([&] { return started && capture.live(); }, 10000)) {
    std::fprintf(stderr, "keyup: the microphone did not start\n");
    return 1;
  }

  std::vector<double> ms;
  for (int i = 0; i < 30; ++i) {
    kestrel::testing::runLoopFor(3000);
    firstFrameNs = -1;
    since.start();
    capture.setTransmitting(true);
    if (!kestrel::testing::waitFor([&] { return firstFrameNs >= 0; }, 5000)) {
      std::fprintf(stderr, "keyup: no frame within 5 s\n");
      return 1;
    }
    ms.push_back(double(firstFrameNs) / 1e6);
    kestrel::testing::runLoopFor(200);
    capture.setTransmitting(false);
  }
  std::sort(ms.begin(), ms.end());
  std::printf(
      "gate open -> first encoded frame over %zu openings: median %.1f ms, p95 %.1f ms, "
      "worst %.1f ms\n",
      ms.size(), ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back());
  capture.stop();
  return 0;
}
