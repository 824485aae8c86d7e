#include "shell/window/cursor_poller.h"

#include <chrono>
#include <thread>

namespace kestrel::shell {

void start_overlay_cursor(const ThreadSpawner& spawner, const AppHandle&) {
  // The poll loop arrives with click-through; until then the thread only idles so the
  // process has its full set of threads from the first build.
  spawnOrDie(
      spawner, "overlay-cursor",
      [] {
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
      },
      "failed to spawn overlay-cursor thread");
}

}  // namespace kestrel::shell
