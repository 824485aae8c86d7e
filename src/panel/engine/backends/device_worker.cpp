/*
 * Runs posted jobs one at a time, in order, on one thread. post() queues under the mutex and wakes
 * the thread, which runs each job with the mutex released. The destructor lets the queue run out
 * before joining, while stop() throws the queue away and waits a bounded time.
 */
#include "panel/engine/backends/device_worker.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace kestrel::panel::engine {

struct ThreadDeviceWorker::Queue {
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable ended;
  std::deque<std::function<void()>> jobs;
  bool stopping = false;
  bool finished = false;  // the thread has left its loop
};

// The thread holds its own reference to the queue and never touches this object, so once detached
// it still has a mutex to lock when its job returns.
ThreadDeviceWorker::ThreadDeviceWorker()
    : queue_(std::make_shared<Queue>()), thread_([queue = queue_] {
        pthread_setname_np(pthread_self(), "audio-open");
        std::unique_lock lock(queue->mutex);
        for (;;) {
          queue->wake.wait(lock, [&] { return queue->stopping || !queue->jobs.empty(); });
          if (queue->jobs.empty()) break;  // stopping, with nothing left to do
          auto job = std::move(queue->jobs.front());
          queue->jobs.pop_front();
          lock.unlock();
          job();
          job = nullptr;  // what it holds goes here, on this thread, not under the lock
          lock.lock();
        }
        queue->finished = true;
        queue->ended.notify_all();
      }) {}

ThreadDeviceWorker::~ThreadDeviceWorker() {
  if (!thread_.joinable()) return;  // stopped already
  {
    std::lock_guard lock(queue_->mutex);
    queue_->stopping = true;
  }
  queue_->wake.notify_one();
  thread_.join();
}

void ThreadDeviceWorker::post(std::function<void()> job) {
  {
    std::lock_guard lock(queue_->mutex);
    if (queue_->stopping) return;
    queue_->jobs.push_back(std::move(job));
  }
  queue_->wake.notify_one();
}

bool ThreadDeviceWorker::stop(std::chrono::milliseconds patience) {
  if (!thread_.joinable()) return true;
  // Declared outside the lock's scope, so the dropped jobs are destroyed after the mutex is
  // released.
  std::deque<std::function<void()>> dropped;
  bool finished;
  {
    std::unique_lock lock(queue_->mutex);
    queue_->stopping = true;
    dropped.swap(queue_->jobs);
    queue_->wake.notify_one();
    // The wait gives up the mutex, which the thread needs to set finished on leaving its loop.
    finished = queue_->ended.wait_for(lock, patience, [this] { return queue_->finished; });
  }
  if (finished) {
    thread_.join();
  } else {
    thread_.detach();
  }
  return finished;
}

}  // namespace kestrel::panel::engine
