// Mouth-to-ear latency between two radios on loopback: tone bursts ("clicks") into unit A's
// virtual microphone, through the real development CAD server on 127.0.0.1, out of unit B's
// virtual speaker. Both units are assembled as the program assembles them; one thread plays the
// sound hardware of both, so A's microphone and B's speaker run on a single sample clock at
// real-time pace. Prints the latencies' summary against the floor the pipeline's own terms add
// up to. Wall-clock driven: run it on a quiet machine, once.
#include <opus.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <numbers>
#include <optional>
#include <random>
#include <thread>

#include "panel/audio/jitter_buffer.h"
#include "panel/audio/opus_codec.h"
#include "panel/audio/voice_player.h"
#include "panel/engine/capture/voice_processing.h"
#include "support/program/cad_sim_process.h"
#include "support/program/radio_unit.h"

using namespace kestrel::panel;
using kestrel::testing::waitFor;

namespace {

constexpr size_t kBlock = 480;  // both devices' block: 10 ms
constexpr int kOvers = 20;
constexpr int kClicksPerOver = 2;
constexpr size_t kClickSpacing = SAMPLE_RATE * 4 / 10;  // 400 ms between clicks in an over

// The sound hardware of both units. Each 10 ms tick hands A's microphone the block it captured
// during the previous 10 ms, and has both outputs render the block they will play during the
// next 10 ms (one block of output buffering, as a device needs at least). Positions count
// samples on the shared clock from the first tick: microphone sample p was captured at p;
// B's rendered sample r is played at r + kBlock.
class TwoDeviceClock {
 public:
  TwoDeviceClock(engine::VirtualBackend& mic, engine::VirtualBackend& speaker)
      : mic_(mic), speaker_(speaker) {
    thread_ = std::thread([this] { run(); });
  }
  ~TwoDeviceClock() { stop(); }

  void stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }

  // A's microphone hears `sound` from the next block on; gives the position of its first sample.
  size_t say(std::vector<float> sound) {
    std::unique_lock lock(mutex_);
    pending_ = std::move(sound);
    saidAt_.reset();
    while (!saidAt_) said_.wait(lock);
    return *saidAt_;
  }
  // Samples B has rendered so far.
  size_t rendered() const { return rendered_.load(); }
  // B's output, once stopped.
  const std::vector<float>& heard() const { return heard_; }

 private:
  void run() {
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(double(kBlock) / SAMPLE_RATE));
    std::vector<float> in(kBlock), silence(kBlock, 0.0f), out(kBlock);
    size_t captured = 0;  // microphone samples handed over so far
    auto next = Clock::now();
    heard_.reserve(SAMPLE_RATE * 120);
    while (running_) {
      next += period;
      std::this_thread::sleep_until(next);
      {
        std::lock_guard lock(mutex_);
        std::fill(in.begin(), in.end(), 0.0f);
        if (!pending_.empty()) {
          playing_ = std::move(pending_);
          pending_.clear();
          playPos_ = 0;
          saidAt_ = captured;
          said_.notify_all();
        }
        const size_t n = std::min(kBlock, playing_.size() - playPos_);
        std::copy_n(playing_.begin() + std::ptrdiff_t(playPos_), n, in.begin());
        playPos_ += n;
      }
      mic_.deliverInput(in);
      speaker_.deliverInput(silence);
      captured += kBlock;
      mic_.renderInto(out);  // A's speaker: not listened to
      speaker_.renderInto(out);
      heard_.insert(heard_.end(), out.begin(), out.end());
      rendered_ += kBlock;
    }
  }

  engine::VirtualBackend& mic_;
  engine::VirtualBackend& speaker_;
  std::mutex mutex_;
  std::condition_variable said_;
  std::vector<float> pending_, playing_;
  size_t playPos_ = 0;
  std::optional<size_t> saidAt_;
  std::vector<float> heard_;
  std::atomic<size_t> rendered_{0};
  std::atomic<bool> running_{true};
  std::thread thread_;
};

// A 10 ms 1 kHz burst with 1 ms raised-cosine edges: short enough to time, voiced enough to
// pass the voice processing and the codec.
std::vector<float> click() {
  const size_t n = SAMPLE_RATE / 100, edge = SAMPLE_RATE / 1000;
  std::vector<float> out(n);
  for (size_t i = 0; i < n; ++i) {
    double w = 1;
    if (i < edge) w = 0.5 - 0.5 * std::cos(std::numbers::pi * double(i) / double(edge));
    if (n - 1 - i < edge) w = 0.5 - 0.5 * std::cos(std::numbers::pi * double(n - 1 - i) / edge);
    out[i] = float(0.5 * w * std::sin(2 * std::numbers::pi * 1000 * double(i) / SAMPLE_RATE));
  }
  return out;
}

// Where a burst starts within `x`: the first sample whose 1 ms level reaches half the peak
// level in `x`; none when `x` is silent.
std::optional<size_t> onset(std::span<const float> x) {
  const size_t w = SAMPLE_RATE / 1000;
  if (x.size() < w) return std::nullopt;
  std::vector<double> level(x.size() - w + 1);
  double sum = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    sum += double(x[i]) * x[i];
    if (i >= w) sum -= double(x[i - w]) * x[i - w];
    if (i + 1 >= w) level[i + 1 - w] = std::sqrt(std::max(sum, 0.0) / double(w));
  }
  const double peak = *std::max_element(level.begin(), level.end());
  if (peak < 1e-3) return std::nullopt;
  for (size_t i = 0; i < level.size(); ++i) {
    if (level[i] >= peak / 2) return i + w - 1;  // the window's last sample
  }
  return std::nullopt;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const double at = p * double(v.size() - 1);
  const size_t lo = size_t(at);
  const size_t hi = std::min(lo + 1, v.size() - 1);
  return v[lo] + (v[hi] - v[lo]) * (at - double(lo));
}

double ms(double samples) {
  return samples * 1000.0 / SAMPLE_RATE;
}

int opusLookahead() {
  int error = 0;
  OpusEncoder* encoder = opus_encoder_create(SAMPLE_RATE, 1, OPUS_APPLICATION_VOIP, &error);
  opus_int32 lookahead = 0;
  opus_encoder_ctl(encoder, OPUS_SET_BITRATE(24000));
  opus_encoder_ctl(encoder, OPUS_GET_LOOKAHEAD(&lookahead));
  opus_encoder_destroy(encoder);
  return lookahead;
}

// How much later the voice processing (all of it on, as the microphone asks) gives out a click
// than it took it in, in samples: its filter banks and block buffers delay what passes.
double processingDelay(const std::vector<float>& burst) {
  auto processing = engine::VoiceProcessing::create({}).value();
  constexpr size_t kBlockFrames = engine::VoiceProcessing::kBlockFrames;
  std::vector<float> in(SAMPLE_RATE, 0.0f);  // a second of silence to settle, then the click
  in.insert(in.end(), burst.begin(), burst.end());
  in.resize(in.size() + SAMPLE_RATE / 5, 0.0f);
  in.resize((in.size() + kBlockFrames - 1) / kBlockFrames * kBlockFrames, 0.0f);
  std::vector<float> out = in, silence(kBlockFrames, 0.0f);
  for (size_t at = 0; at < out.size(); at += kBlockFrames) {
    processing->analyzeReverse(silence.data());
    processing->process(out.data() + at, 0);
  }
  const size_t from = SAMPLE_RATE;
  const auto heard = onset(std::span(out).subspan(from));
  const auto said = onset(std::span(in).subspan(from));
  return heard && said ? double(*heard) - double(*said) : 0.0;
}

int fail(const char* what) {
  std::fprintf(stderr, "mouth-to-ear: %s\n", what);
  return 1;
}

}  // namespace

int main() {
  kestrel::testing::qtApp();
  kestrel::testing::CadSimProcess sim({"--auto-approve"});
  if (!sim.running()) return fail("the CAD server did not start");
  testing::RadioUnit a(sim.origin(), {.realtime = false, .blockFrames = kBlock});
  testing::RadioUnit b(sim.origin(), {.realtime = false, .blockFrames = kBlock});
  TwoDeviceClock devices(a.device(), b.device());
  a.start();
  b.start();
  auto idle = [](testing::RadioUnit& u) { return u.waitFor("idle", 20000); };
  if (!idle(a) || !idle(b)) return fail("the units did not pair and tune");

  const std::vector<float> burst = click();
  const size_t burstOnset = *onset(burst);
  std::mt19937 random(8);
  struct Click {
    size_t at = 0;        // on the shared clock
    double targetMs = 0;  // B's jitter target as its over began
  };
  std::vector<Click> clicks;
  for (int over = 0; over < kOvers; ++over) {
    // The target takes effect when the over's first frame arrives; nothing changes it before.
    const auto stats = b.assembly().jitterStats();
    if (!stats) return fail("B has no player");
    a.controller().onPttToggle();
    if (!a.waitFor("tx") || !b.waitFor("rx")) return fail("no transmission");
    // Clicks from 200-240 ms into the over, so they fall at any place in a 20 ms frame.
    const size_t lead = SAMPLE_RATE / 5 + random() % (SAMPLE_RATE / 25);
    std::vector<float> train(lead + kClicksPerOver * kClickSpacing, 0.0f);
    for (int c = 0; c < kClicksPerOver; ++c) {
      std::copy(burst.begin(), burst.end(),
                train.begin() + std::ptrdiff_t(lead + c * kClickSpacing));
    }
    const size_t start = devices.say(train);
    for (int c = 0; c < kClicksPerOver; ++c) {
      clicks.push_back({start + lead + c * kClickSpacing, stats->targetMs});
    }
    // Until B has played all of it, with room for 400 ms of latency.
    const size_t until = start + train.size() + SAMPLE_RATE * 4 / 10;
    waitFor([&] { return devices.rendered() >= until; }, 10000);
    a.controller().onPttToggle();
    if (!a.waitFor("idle") || !b.waitFor("idle")) return fail("the over did not end");
    // A pause between overs, as when people take turns: B's player plays out the over's tail
    // (a new "tx_begin" would drop what it still holds).
    const size_t resume = devices.rendered() + SAMPLE_RATE * 3 / 10;
    waitFor([&] { return devices.rendered() >= resume; }, 5000);
  }
  const JitterStats jitter = *b.assembly().jitterStats();
  devices.stop();

  // The floor: what the pipeline adds when every phase lines up. All but the jitter target
  // are fixed; the target moves between overs (it shrinks after clean runs).
  const double framing = ms(FRAME_SAMPLES);
  const double lookahead = ms(opusLookahead());
  const double schedulingLead = VoicePlayerOptions{}.frameMs;
  const double outputBlock = ms(kBlock);
  const double fixed = framing + lookahead + schedulingLead + outputBlock;

  // Each click is looked for in B's output from its own time to the next click's.
  const std::vector<float>& heard = devices.heard();
  std::vector<double> latencies, overFloor, floors, ratios;
  int missed = 0;
  for (const Click& c : clicks) {
    const size_t from = c.at, to = std::min(heard.size(), c.at + kClickSpacing);
    const auto found = from < to ? onset(std::span(heard).subspan(from, to - from)) : std::nullopt;
    if (!found) {
      ++missed;
      continue;
    }
    // Played at its rendered position plus the output block; said at at + burstOnset.
    const double latency = ms(double(from + *found + kBlock) - double(c.at + burstOnset));
    latencies.push_back(latency);
    floors.push_back(fixed + c.targetMs);
    overFloor.push_back(latency - floors.back());
    ratios.push_back(latency / floors.back());
  }
  if (latencies.empty()) return fail("no click arrived");
  const auto [lowFloor, highFloor] = std::minmax_element(floors.begin(), floors.end());
  const double lowTarget = *lowFloor - fixed, highTarget = *highFloor - fixed;

  std::printf("| Floor term | ms |\n|---|---:|\n");
  std::printf("| framing (one %d-sample frame) | %.1f |\n", FRAME_SAMPLES, framing);
  std::printf("| Opus look-ahead (VOIP, 48 kHz) | %.1f |\n", lookahead);
  std::printf("| jitter target as the over began (initial %.0f, least %.0f) | %.0f-%.0f |\n",
              JitterOptions{}.initialTargetMs, JitterOptions{}.minTargetMs, lowTarget, highTarget);
  std::printf("| scheduling lead over the output clock | %.1f |\n", schedulingLead);
  std::printf(
      "| input device block (%zu samples): a frame leaves with the block that completes "
      "it, and 960 is two blocks | 0.0 |\n",
      kBlock);
  std::printf("| output device block (%zu samples) | %.1f |\n", kBlock, outputBlock);
  std::printf("| **floor** | **%.1f-%.1f** |\n\n", *lowFloor, *highFloor);

  std::printf(
      "| Clicks | Missed | Median (ms) | p95 (ms) | Min (ms) | Max (ms) | Over its floor: median "
      "(ms) | p95 (ms) | min (ms) | Over its floor: median (x) | p95 (x) |\n"
      "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  std::printf("| %zu | %d | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %.3f | %.3f |\n",
              latencies.size(), missed, percentile(latencies, 0.5), percentile(latencies, 0.95),
              *std::min_element(latencies.begin(), latencies.end()),
              *std::max_element(latencies.begin(), latencies.end()), percentile(overFloor, 0.5),
              percentile(overFloor, 0.95), *std::min_element(overFloor.begin(), overFloor.end()),
              percentile(ratios, 0.5), percentile(ratios, 0.95));
  // Every frame that reached B's buffer was given out, or came too late, overflowed, was
  // thrown away by a reset (the end of an over, before the player drained it) or is still held.
  const uint64_t received =
      jitter.played + jitter.late + jitter.dropped + jitter.discarded + jitter.buffered;
  const uint64_t unplayed = jitter.late + jitter.dropped + jitter.discarded;
  std::printf(
      "\nB's jitter buffer: %llu frames received, %llu played, %llu concealed, %llu late, %llu "
      "dropped, %llu thrown away by a reset, %llu dry ticks; never played: %.2f %%; target at "
      "the end %.0f ms\n",
      (unsigned long long)received, (unsigned long long)jitter.played,
      (unsigned long long)jitter.concealed, (unsigned long long)jitter.late,
      (unsigned long long)jitter.dropped, (unsigned long long)jitter.discarded,
      (unsigned long long)jitter.underruns,
      received ? 100.0 * double(unplayed) / double(received) : 0.0, jitter.targetMs);
  std::printf("voice processing's own delay on a click: %.1f ms\n", ms(processingDelay(burst)));
  std::printf("per click, latency/target (ms):");
  for (size_t i = 0; i < latencies.size(); ++i) {
    std::printf(" %.1f/%.0f", latencies[i], floors[i] - fixed);
  }
  std::printf("\n");
  return 0;
}
