// Our jitter buffer beside the Speex jitter buffer (libspeexdsp) on the same synthetic arrival
// traces: 20 ms frames, a 20 ms playout tick, and the same measures for both.
//
//   playout delay  when a frame is given out, less when it was sent (network delay included)
//   late           frames that arrived but were never given out, of those that arrived
//   concealment    ticks without a real frame (concealed, inserted or silent) between the
//                  first and the last frame given out of each over, of all those ticks
//
// Each over starts with a reset of the buffer, as a transmission begins on the radio
// ("tx_begin"). Push-to-talk traces run with three endings of an over ("tx_end", which the
// server sends right after the last frame): nothing done; a reset, which drops whatever is
// still held (what the radio's player did before it drained); and ours only, a drain, which
// plays out what is held without waiting and then resets (what the player does now).
#include <speex/speex_jitter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "panel/audio/jitter_buffer.h"

namespace {

constexpr double kFrameMs = 20;

struct Frame {
  int over;
  uint32_t seq;
  double sentAt;
  std::optional<double> arrivesAt;  // none: lost
};

struct Trace {
  std::string name;
  std::vector<Frame> frames;
  std::vector<std::pair<double, double>> overs;  // first send time, last send time
};

// -------------------------------------------------------------- traces

using Rng = std::mt19937_64;

// Continuous: one 120 s stream. Push-to-talk: overs of 2-6 s with 1-3 s pauses for 120 s.
std::vector<std::pair<double, int>> overPlan(bool pushToTalk, Rng& rng) {
  if (!pushToTalk) return {{0.0, 6000}};
  std::vector<std::pair<double, int>> plan;
  std::uniform_real_distribution<double> length(2000, 6000), pause(1000, 3000);
  double t = 0;
  while (t < 120000) {
    const int frames = int(length(rng) / kFrameMs);
    plan.emplace_back(t, frames);
    t += frames * kFrameMs + pause(rng);
  }
  return plan;
}

// delay(sentAt) gives a frame's one-way delay or none for a loss; `inOrder` makes a frame
// wait for the one before it, as one TCP stream does.
Trace makeTrace(const std::string& name, bool pushToTalk, uint64_t seed, bool inOrder,
                const std::function<std::optional<double>(double, Rng&)>& delay) {
  Rng rng(seed);
  Trace trace{name + (pushToTalk ? ", push-to-talk overs" : ", continuous"), {}, {}};
  int over = 0;
  double lastArrival = 0;
  for (auto [start, count] : overPlan(pushToTalk, rng)) {
    trace.overs.emplace_back(start, start + (count - 1) * kFrameMs);
    for (int k = 0; k < count; ++k) {
      const double sent = start + k * kFrameMs;
      std::optional<double> d = delay(sent, rng);
      std::optional<double> arrives;
      if (d) {
        arrives = sent + *d;
        if (inOrder) arrives = std::max(*arrives, lastArrival);
        lastArrival = *arrives;
      }
      trace.frames.push_back({over, uint32_t(k), sent, arrives});
    }
    ++over;
  }
  return trace;
}

std::vector<Trace> traces() {
  std::vector<Trace> all;
  for (bool ptt : {false, true}) {
    all.push_back(makeTrace("Gaussian jitter (40 ms + N(0, 12 ms))", ptt, 1, false,
                            [](double, Rng& rng) -> std::optional<double> {
                              return std::max(5.0, 40 + std::normal_distribution(0.0, 12.0)(rng));
                            }));
    all.push_back(makeTrace("Heavy-tailed jitter (5 % Pareto spikes, alpha 1.5)", ptt, 2, false,
                            [](double, Rng& rng) -> std::optional<double> {
                              double d = 40 + std::abs(std::normal_distribution(0.0, 4.0)(rng));
                              if (std::bernoulli_distribution(0.05)(rng)) {
                                const double u = std::uniform_real_distribution(1e-9, 1.0)(rng);
                                d += std::min(1000.0, 20.0 / std::pow(u, 1 / 1.5));
                              }
                              return d;
                            }));
    // Stalls as over TCP: now and then the stream stops for 100-400 ms, then everything
    // held back arrives at once, in order.
    auto stalls = std::make_shared<std::vector<std::pair<double, double>>>();
    {
      Rng rng(3);
      std::exponential_distribution<double> gap(1.0 / 5000);
      std::uniform_real_distribution<double> length(100, 400);
      for (double t = gap(rng); t < 200000; t += gap(rng)) {
        const double l = length(rng);
        stalls->emplace_back(t, t + l);
        t += l;
      }
    }
    all.push_back(makeTrace("In order with stalls (TCP; 100-400 ms every ~5 s)", ptt, 4, true,
                            [stalls](double sent, Rng& rng) -> std::optional<double> {
                              double arrive =
                                  sent + 40 + std::abs(std::normal_distribution(0.0, 3.0)(rng));
                              for (auto [from, to] : *stalls) {
                                if (arrive >= from && arrive < to) arrive = to;
                              }
                              return arrive - sent;
                            }));
    all.push_back(makeTrace("Out of order with loss (10 % +30 ms, 3 % lost)", ptt, 5, false,
                            [](double, Rng& rng) -> std::optional<double> {
                              if (std::bernoulli_distribution(0.03)(rng)) return std::nullopt;
                              double d = 40 + std::abs(std::normal_distribution(0.0, 5.0)(rng));
                              if (std::bernoulli_distribution(0.10)(rng)) d += 30;
                              return d;
                            }));
  }
  return all;
}

// -------------------------------------------------------------- buffers

// One tick's answer: the frame given out, or none (concealed, inserted or silent).
class Buffer {
 public:
  virtual ~Buffer() = default;
  virtual void reset() = 0;
  virtual void drain() = 0;
  virtual void push(uint32_t seq, double now) = 0;
  virtual std::optional<uint32_t> tick(double now) = 0;
  // Frames a reset threw away while still held; none where the buffer does not say.
  virtual std::optional<uint64_t> discarded() const { return std::nullopt; }
};

class Ours : public Buffer {
 public:
  void reset() override { jb_.reset(); }
  void drain() override { jb_.drain(); }
  void push(uint32_t seq, double now) override { jb_.push(seq, {1, 2, 3}, now); }
  std::optional<uint32_t> tick(double now) override {
    auto r = jb_.pop(now);
    if (r.kind == kestrel::panel::PopResult::Kind::Frame) return r.seq;
    return std::nullopt;
  }
  std::optional<uint64_t> discarded() const override { return jb_.stats().discarded; }

 private:
  kestrel::panel::JitterBuffer jb_;
};

class Speex : public Buffer {
 public:
  Speex() : jb_(jitter_buffer_init(kSamples)) {}
  ~Speex() override { jitter_buffer_destroy(jb_); }
  void reset() override { jitter_buffer_reset(jb_); }
  void drain() override {}  // not offered: the rows that drain are ours alone
  void push(uint32_t seq, double) override {
    char data[3] = {1, 2, 3};
    JitterBufferPacket packet{data, 3, seq * kSamples, kSamples, uint16_t(seq), 0};
    jitter_buffer_put(jb_, &packet);
  }
  std::optional<uint32_t> tick(double) override {
    char data[64];
    JitterBufferPacket packet{data, sizeof data, 0, 0, 0, 0};
    spx_int32_t offset = 0;
    const int r = jitter_buffer_get(jb_, &packet, kSamples, &offset);
    jitter_buffer_tick(jb_);
    if (r == JITTER_BUFFER_OK) return packet.timestamp / kSamples;
    return std::nullopt;
  }

 private:
  static constexpr spx_uint32_t kSamples = 960;
  ::JitterBuffer* jb_;
};

struct Measures {
  double meanDelay = 0, p95Delay = 0, latePct = 0, concealPct = 0;
  std::optional<double> discardedPct;  // of the late share: thrown away by a reset
};

enum class AtTxEnd { nothing, reset, drain };

Measures simulate(const Trace& trace, Buffer& buffer, AtTxEnd atEnd) {
  // Events in time order: resets just before an over's first arrival, arrivals, the over's end
  // just after its last arrival, ticks.
  struct Event {
    double at;
    int kind;  // 0 begin, 1 arrival, 2 end, 3 tick
    size_t frame;
    int over;
  };
  std::vector<Event> events;
  std::map<int, double> firstArrival, lastArrival;
  for (size_t i = 0; i < trace.frames.size(); ++i) {
    const Frame& f = trace.frames[i];
    if (!f.arrivesAt) continue;
    events.push_back({*f.arrivesAt, 1, i, f.over});
    auto [first, fresh] = firstArrival.emplace(f.over, *f.arrivesAt);
    if (!fresh) first->second = std::min(first->second, *f.arrivesAt);
    lastArrival[f.over] = std::max(lastArrival[f.over], *f.arrivesAt);
  }
  for (auto [over, at] : firstArrival) events.push_back({at - 1e-6, 0, 0, over});
  if (atEnd != AtTxEnd::nothing) {
    for (auto [over, at] : lastArrival) events.push_back({at + 1e-6, 2, 0, over});
  }
  double end = 0;
  for (const Event& e : events) end = std::max(end, e.at);
  for (double t = 7; t < end + 2000; t += kFrameMs) events.push_back({t, 3, 0, -1});
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    return a.at != b.at ? a.at < b.at : a.kind < b.kind;
  });

  std::map<std::pair<int, uint32_t>, size_t> index;
  for (size_t i = 0; i < trace.frames.size(); ++i) {
    index[{trace.frames[i].over, trace.frames[i].seq}] = i;
  }
  std::vector<std::optional<double>> playedAt(trace.frames.size());
  std::map<int, std::vector<std::pair<double, bool>>> ticks;  // per over: time, real frame
  int current = -1;
  for (const Event& e : events) {
    if (e.kind == 0) {
      buffer.reset();
      current = e.over;
    } else if (e.kind == 1) {
      if (trace.frames[e.frame].over == current) buffer.push(trace.frames[e.frame].seq, e.at);
    } else if (e.kind == 2 && atEnd == AtTxEnd::reset) {
      buffer.reset();
      current = -1;
    } else if (e.kind == 2) {
      buffer.drain();  // the over's tail still plays: its ticks still count for it
    } else if (current >= 0) {
      std::optional<uint32_t> seq = buffer.tick(e.at);
      bool real = false;
      if (seq) {
        auto it = index.find({current, *seq});
        if (it != index.end() && !playedAt[it->second]) {
          playedAt[it->second] = e.at;
          real = true;
        }
      }
      ticks[current].emplace_back(e.at, real);
    }
  }

  std::vector<double> delays;
  size_t arrived = 0, late = 0;
  for (size_t i = 0; i < trace.frames.size(); ++i) {
    if (!trace.frames[i].arrivesAt) continue;
    ++arrived;
    if (playedAt[i]) {
      delays.push_back(*playedAt[i] - trace.frames[i].sentAt);
    } else {
      ++late;
    }
  }
  size_t span = 0, gaps = 0;
  for (auto& [over, list] : ticks) {
    auto first = std::find_if(list.begin(), list.end(), [](auto& t) { return t.second; });
    auto last = std::find_if(list.rbegin(), list.rend(), [](auto& t) { return t.second; });
    if (first == list.end()) continue;
    for (auto it = first; it != last.base(); ++it) {
      ++span;
      gaps += !it->second;
    }
  }
  Measures m;
  std::sort(delays.begin(), delays.end());
  double sum = 0;
  for (double d : delays) sum += d;
  m.meanDelay = delays.empty() ? 0 : sum / double(delays.size());
  m.p95Delay = delays.empty() ? 0 : delays[std::min(delays.size() - 1, delays.size() * 95 / 100)];
  m.latePct = arrived ? 100.0 * double(late) / double(arrived) : 0;
  m.concealPct = span ? 100.0 * double(gaps) / double(span) : 0;
  if (auto thrown = buffer.discarded()) {
    m.discardedPct = arrived ? 100.0 * double(*thrown) / double(arrived) : 0;
  }
  return m;
}

}  // namespace

int main() {
  std::printf(
      "| Trace | Buffer | Mean delay (ms) | p95 delay (ms) | Late %% | of which thrown away by a "
      "reset %% | Concealment %% |\n");
  std::printf("|---|---|---:|---:|---:|---:|---:|\n");
  for (const Trace& trace : traces()) {
    const bool pushToTalk = trace.overs.size() > 1;
    for (AtTxEnd atEnd : {AtTxEnd::nothing, AtTxEnd::reset, AtTxEnd::drain}) {
      if (atEnd != AtTxEnd::nothing && !pushToTalk) continue;
      const char* suffix = atEnd == AtTxEnd::reset   ? ", reset at tx_end too"
                           : atEnd == AtTxEnd::drain ? ", drained at tx_end"
                                                     : "";
      const std::string name = trace.name + suffix;
      Ours ours;
      Speex speex;
      for (auto [label, buffer] : {std::pair<const char*, Buffer*>{"ours", &ours},
                                   std::pair<const char*, Buffer*>{"Speex", &speex}}) {
        if (atEnd == AtTxEnd::drain && buffer == &speex) continue;
        const Measures m = simulate(trace, *buffer, atEnd);
        char thrown[16] = "-";
        if (m.discardedPct) std::snprintf(thrown, sizeof thrown, "%.2f", *m.discardedPct);
        std::printf("| %s | %s | %.1f | %.1f | %.2f | %s | %.2f |\n", name.c_str(), label,
                    m.meanDelay, m.p95Delay, m.latePct, thrown, m.concealPct);
      }
    }
  }
  return 0;
}
