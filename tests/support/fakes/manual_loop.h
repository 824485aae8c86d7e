// A UI loop the test drives: any thread may post a task; the test's own thread runs them,
// in order, when it asks to.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace kestrel::testing {

class ManualLoop {
 public:
  // False once the loop is closed, as when the real loop has ended.
  bool post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return false;
      tasks_.push_back(std::move(task));
    }
    posted_.notify_all();
    return true;
  }

  std::function<bool(std::function<void()>)> poster() {
    return [this](std::function<void()> task) { return post(std::move(task)); };
  }

  // Runs what is queued, and what that queues, until nothing is left. Returns the count.
  size_t runPending() {
    size_t ran = 0;
    while (auto task = next()) {
      task();
      ++ran;
    }
    return ran;
  }

  // Runs tasks as they arrive until `done()` holds; false if the deadline passes first.
  bool runUntil(const std::function<bool()>& done,
                std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    for (;;) {
      runPending();
      if (done()) return true;
      std::unique_lock lock(mutex_);
      if (!posted_.wait_until(lock, until, [this] { return !tasks_.empty(); })) return done();
    }
  }

  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }

 private:
  std::function<void()> next() {
    std::lock_guard lock(mutex_);
    if (tasks_.empty()) return {};
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    return task;
  }

  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> tasks_;
  bool closed_ = false;
};

}  // namespace kestrel::testing
