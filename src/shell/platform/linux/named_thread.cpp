/*
 * Starts detached threads and reports a failed start as an error or ends the process.
 */
#include "shell/platform/named_thread.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace kestrel::shell {

Result<void> startNamedThread(const std::string& name, std::function<void()> body) {
  try {
    std::thread thread([name, body = std::move(body)] {
      // Linux allows 15 characters plus the terminator; a longer name would be rejected whole, not
      // shortened.
      pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
      body();
    });
    thread.detach();
    return {};
  } catch (const std::system_error& e) {
    return fail(e.what());
  }
}

void spawnOrDie(const ThreadSpawner& spawner, const std::string& name, std::function<void()> body,
                const std::string& failureMessage) {
  Result<void> started = spawner.start(name, std::move(body));
  if (started) return;
  std::string message = failureMessage + ": " + started.error();
  // With a `die` callback that returns, the caller carries on without the thread.
  if (spawner.die) {
    spawner.die(message);
    return;
  }
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  // Skips destructors and exit handlers.
  std::_Exit(EXIT_FAILURE);
}

}  // namespace kestrel::shell
