// Soak: two radio units, each in its own process, talk to each other through the real
// development CAD server for a long time (60 minutes by default) in overs of 2 to 6 seconds,
// while this process samples each unit's resident memory, open file descriptors, threads and
// CPU every 10 seconds from /proc. Memory or descriptors that keep growing after the first
// minutes are a leak. Wall-clock driven and slow: run it alone, with `nice`.
//
//   bench_soak [MINUTES] [CSV]     the soak; one line per sample on stdout (and in CSV)
//   bench_soak --unit ORIGIN SEED MINUTES   one unit (started by the soak itself)
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/audio/speech_like.h"
#include "support/program/cad_sim_process.h"
#include "support/program/radio_unit.h"

using namespace kestrel::panel;
using kestrel::testing::runLoopFor;
using kestrel::testing::waitFor;

namespace {

constexpr int kSampleEveryMs = 10000;

// ---- one unit --------------------------------------------------------------------------

// Talks in overs of 2-6 s with 1-4 s between them, whenever the channel is free; the other
// unit does the same, so the two also collide and get "busy" now and then.
class Talker {
 public:
  Talker(testing::RadioUnit& unit, uint32_t seed) : unit_(unit), random_(seed) {}

  void next() {
    QTimer::singleShot(between(1000, 4000), [this] {
      if (unit_.kind() != "idle") return next();
      const int length = between(2000, 6000);
      unit_.device().queueInput(testing::speechLike(size_t(length) * 48, 0.3f, random_()));
      unit_.controller().onPttToggle();
      ++overs_;
      QTimer::singleShot(length, [this] {
        if (unit_.kind() == "tx") unit_.controller().onPttToggle();
        next();
      });
    });
  }
  int overs() const { return overs_; }

 private:
  int between(int lo, int hi) { return lo + int(random_() % uint32_t(hi - lo)); }

  testing::RadioUnit& unit_;
  std::mt19937 random_;
  int overs_ = 0;
};

int runUnit(const std::string& origin, uint32_t seed, int minutes) {
  kestrel::testing::qtApp();
  // Real-time devices; nothing of the output is kept (the soak listens to nothing).
  testing::RadioUnit unit(origin, {.realtime = true, .recordLimitFrames = 0});
  // The test unit keeps every screen it was shown; a soak must not measure that history.
  unit.controller().onViewChange = [](const RadioViewModel&) {};
  unit.start();
  if (!unit.waitFor("idle", 30000)) {
    std::fprintf(stderr, "soak unit: did not pair and tune\n");
    return 1;
  }
  Talker talker(unit, seed);
  talker.next();
  QTimer::singleShot(minutes * 60000, [] { QCoreApplication::quit(); });
  QCoreApplication::exec();
  std::printf("overs %d\n", talker.overs());
  return 0;
}

// ---- the soak ----------------------------------------------------------------------------

struct Sample {
  long rssKb = 0;
  int fds = 0;
  int threads = 0;
  double cpuPercent = 0;  // of one core, since the previous sample
};

long statusField(pid_t pid, const std::string& name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(name + ":", 0) == 0) return std::stol(line.substr(name.size() + 1));
  }
  return -1;
}

// utime + stime in clock ticks.
long long cpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; rest >> field; ++i) {  // field 3 is the state
    if (i == 14) utime = std::stoll(field);
    if (i == 15) {
      stime = std::stoll(field);
      break;
    }
  }
  return utime + stime;
}

int openFds(pid_t pid) {
  std::error_code error;
  int n = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    ++n;
  }
  return n;
}

int runSoak(int minutes, const std::string& csvPath) {
  kestrel::testing::qtApp();
  kestrel::testing::CadSimProcess sim({"--auto-approve"});
  if (!sim.running()) {
    std::fprintf(stderr, "soak: the CAD server did not start\n");
    return 1;
  }
  const char* names[] = {"A", "B"};
  std::vector<std::unique_ptr<QProcess>> units;
  for (int i = 0; i < 2; ++i) {
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QCoreApplication::applicationFilePath(),
                   {"--unit", QString::fromStdString(sim.origin()), QString::number(11 + i),
                    QString::number(minutes)});
    if (!process->waitForStarted(10000)) {
      std::fprintf(stderr, "soak: unit %s did not start\n", names[i]);
      return 1;
    }
    units.push_back(std::move(process));
  }

  std::ofstream csv;
  if (!csvPath.empty()) csv.open(csvPath);
  const std::string header = "seconds,unit,rss_kb,fds,threads,cpu_percent";
  std::printf("%s\n", header.c_str());
  if (csv) csv << header << "\n";

  const long ticksPerSecond = sysconf(_SC_CLK_TCK);
  std::map<int, long long> lastTicks;
  std::map<int, std::vector<Sample>> samples;
  const auto started = std::chrono::steady_clock::now();
  auto seconds = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  };
  double lastAt = 0;
  for (int i = 0; i < 2; ++i) lastTicks[i] = cpuTicks(pid_t(units[size_t(i)]->processId()));
  while (true) {
    const bool finished = waitFor(
        [&] {
          return units[0]->state() == QProcess::NotRunning &&
                 units[1]->state() == QProcess::NotRunning;
        },
        kSampleEveryMs);
    if (finished) break;
    const double at = seconds();
    for (int i = 0; i < 2; ++i) {
      const auto pid = pid_t(units[size_t(i)]->processId());
      if (pid <= 0) continue;
      const long long ticks = cpuTicks(pid);
      Sample s{statusField(pid, "VmRSS"), openFds(pid), int(statusField(pid, "Threads")),
               100.0 * double(ticks - lastTicks[i]) / double(ticksPerSecond) / (at - lastAt)};
      lastTicks[i] = ticks;
      samples[i].push_back(s);
      char line[160];
      std::snprintf(line, sizeof line, "%.0f,%s,%ld,%d,%d,%.1f", at, names[i], s.rssKb, s.fds,
                    s.threads, s.cpuPercent);
      std::printf("%s\n", line);
      std::fflush(stdout);
      if (csv) csv << line << "\n" << std::flush;
    }
    lastAt = at;
  }
  for (int i = 0; i < 2; ++i) {
    std::printf("unit %s: %s", names[i], units[size_t(i)]->readAllStandardOutput().constData());
  }

  // After the first three minutes the curves should be flat.
  std::printf(
      "\n| Unit | Value | at 3 min | at end | max after 3 min |\n|---|---|---:|---:|---:|\n");
  for (int i = 0; i < 2; ++i) {
    const auto& s = samples[i];
    if (s.empty()) continue;
    const size_t from = std::min(s.size() - 1, size_t(180000 / kSampleEveryMs) - 1);
    auto row = [&](const char* name, auto get) {
      double top = get(s[from]);
      for (size_t k = from; k < s.size(); ++k) top = std::max(top, double(get(s[k])));
      std::printf("| %s | %s | %.1f | %.1f | %.1f |\n", names[i], name, double(get(s[from])),
                  double(get(s.back())), top);
    };
    row("RSS (KiB)", [](const Sample& x) { return double(x.rssKb); });
    row("open fds", [](const Sample& x) { return double(x.fds); });
    row("threads", [](const Sample& x) { return double(x.threads); });
    row("CPU (% of a core)", [](const Sample& x) { return x.cpuPercent; });
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 4 && args[0] == "--unit") {
    return runUnit(args[1], uint32_t(std::stoul(args[2])), std::stoi(args[3]));
  }
  const int minutes = args.empty() ? 60 : std::max(1, std::stoi(args[0]));
  return runSoak(minutes, args.size() > 1 ? args[1] : "");
}
