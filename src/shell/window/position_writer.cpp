#include "shell/window/position_writer.h"

namespace kestrel::shell {

PositionWriter::PositionWriter(Write write, std::chrono::milliseconds interval)
    : write_(std::move(write)), interval_(interval), thread_([this] { run(); }) {}

PositionWriter::~PositionWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void PositionWriter::submit(std::filesystem::path path, std::string bytes) {
  {
    std::lock_guard lock(mutex_);
    pending_ = Job{std::move(path), std::move(bytes)};
  }
  wake_.notify_all();
}

Result<void> PositionWriter::flush(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  urgent_ = true;
  wake_.notify_all();
  if (!idle_.wait_for(lock, timeout, [this] { return !pending_ && !writing_; })) {
    return fail("the position file is still being written");
  }
  urgent_ = false;
  return lastResult_;
}

void PositionWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return pending_ || stopping_; });
    if (!pending_) return;  // stopping with nothing left to write
    // Wait out the rest of the interval since the last write, unless told to hurry; newer
    // positions replace the pending one meanwhile.
    if (lastWrite_ && !urgent_ && !stopping_) {
      wake_.wait_until(lock, *lastWrite_ + interval_, [this] { return urgent_ || stopping_; });
    }
    Job job = std::move(*pending_);
    pending_.reset();
    urgent_ = false;
    writing_ = true;
    lastWrite_ = std::chrono::steady_clock::now();
    lock.unlock();
    // A failed save is told to a flush; the next move or the quit writes again.
    Result<void> result = write_(job.path, job.bytes);
    lock.lock();
    lastResult_ = std::move(result);
    writing_ = false;
    if (!pending_) idle_.notify_all();
  }
}

}  // namespace kestrel::shell
