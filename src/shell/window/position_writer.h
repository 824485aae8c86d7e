// Writes the overlay's position file off the UI thread. One writer thread; the latest position
// wins. While a drag streams moves the file is written for the first one and then at most once
// per interval, and the last position is always written, one interval after the one before it
// at most, so the end of a drag is never lost. flush() writes what is pending at once and waits
// for it, for the orderly end of the process.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "common/result.h"

namespace kestrel::shell {

class PositionWriter {
 public:
  using Write = std::function<Result<void>(const std::filesystem::path&, const std::string&)>;
  static constexpr std::chrono::milliseconds kDefaultInterval{500};

  // `write` puts the bytes in place (the platform's atomic replace); it runs on the writer's
  // thread only.
  explicit PositionWriter(Write write, std::chrono::milliseconds interval = kDefaultInterval);
  // Writes what is still pending, then ends the thread.
  ~PositionWriter();
  PositionWriter(const PositionWriter&) = delete;
  PositionWriter& operator=(const PositionWriter&) = delete;

  // Never waits for the disk; any thread. Replaces a submission not yet written.
  void submit(std::filesystem::path path, std::string bytes);
  // Writes the pending submission now, whatever the interval, and waits up to `timeout` for
  // it (and a write under way) to finish. The last write's outcome, or a failure when the
  // writes did not finish in time.
  Result<void> flush(std::chrono::milliseconds timeout);

 private:
  struct Job {
    std::filesystem::path path;
    std::string bytes;
  };
  void run();

  Write write_;
  std::chrono::milliseconds interval_;
  std::mutex mutex_;
  std::condition_variable wake_;  // a job, a flush or the end
  std::condition_variable idle_;  // nothing pending and no write under way
  std::optional<Job> pending_;
  bool writing_ = false;
  bool urgent_ = false;  // a flush asked for the pending job now
  bool stopping_ = false;
  std::optional<std::chrono::steady_clock::time_point> lastWrite_;
  Result<void> lastResult_;
  std::thread thread_;  // last: starts once everything above exists
};

}  // namespace kestrel::shell
