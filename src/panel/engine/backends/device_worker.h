// Where the audio engine opens devices. Opening a stream may wait on a sound server for
// seconds (one that hangs waits out its deadline), so the program opens them on a thread of
// their own and the UI thread keeps answering meanwhile; a test can run the jobs by hand.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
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

  // For a process that is ending: drops the jobs not yet begun and waits at most `patience`
  // for the one under way. True when the thread has ended. False when that job is still
  // stuck (in a sound server that does not answer, say): the thread is then left to it, and
  // whatever the job uses must be left alive too. Posting after this does nothing.
  bool stop(std::chrono::milliseconds patience);

 private:
  struct Queue;
  // Shared with the thread, which may outlive this object once it has been left to a job.
  std::shared_ptr<Queue> queue_;
  std::thread thread_;
};

}  // namespace kestrel::panel::engine
