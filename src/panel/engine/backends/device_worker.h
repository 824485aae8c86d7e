// Where the audio engine opens devices. Opening a stream may wait on a sound server for
// seconds (one that hangs waits out its deadline), so the program opens them on a thread of
// their own and the UI thread keeps answering meanwhile; a test can run the jobs by hand.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kestrel::panel::engine {

class DeviceWorker {
 public:
  virtual ~DeviceWorker() = default;
  // Runs `job` later, on another thread, after every job posted before it.
  virtual void post(std::function<void()> job) = 0;
};

// One thread, "audio-open", asleep until there is a job. Destroying it runs what is queued
// and joins the thread, so nothing a job uses may go before it.
class ThreadDeviceWorker : public DeviceWorker {
 public:
  ThreadDeviceWorker();
  ~ThreadDeviceWorker() override;
  ThreadDeviceWorker(const ThreadDeviceWorker&) = delete;
  ThreadDeviceWorker& operator=(const ThreadDeviceWorker&) = delete;

  void post(std::function<void()> job) override;

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace kestrel::panel::engine
