// Starting the shell's long-lived background threads: detached, named, never joined.
#pragma once

#include <functional>
#include <string>

#include "common/result.h"

namespace kestrel::shell {

// Starts `body` on a new detached thread called `name` (at most 15 characters, the
// kernel's limit). Fails with the OS error text when the thread cannot be created.
using ThreadStarter =
    std::function<Result<void>(const std::string& name, std::function<void()> body)>;

Result<void> startNamedThread(const std::string& name, std::function<void()> body);

// A thread the shell cannot run without: when it cannot be started the process ends with
// "<what>: <error>" on standard error. `die` is injectable so tests can watch it happen.
struct ThreadSpawner {
  ThreadStarter start = startNamedThread;
  std::function<void(const std::string& message)> die;  // empty: write the line and _Exit(1)
};

void spawnOrDie(const ThreadSpawner& spawner, const std::string& name, std::function<void()> body,
                const std::string& failureMessage);

}  // namespace kestrel::shell
