#include "panel/engine/backends/device_worker.h"

#include <pthread.h>

namespace kestrel::panel::engine {

ThreadDeviceWorker::ThreadDeviceWorker() : thread_([this] { run(); }) {}

ThreadDeviceWorker::~ThreadDeviceWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void ThreadDeviceWorker::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void ThreadDeviceWorker::run() {
  pthread_setname_np(pthread_self(), "audio-open");
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // stopping, with nothing left to do
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
}

}  // namespace kestrel::panel::engine
