#include "shell/ptt/ptt_service.h"

#include <chrono>
#include <thread>

namespace kestrel::shell {
namespace {

void idleForever() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace

void start_ptt_service(const ThreadSpawner& spawner) {
  // The emitter and the tap loops arrive with global push-to-talk; until then both
  // threads exist and idle.
  spawnOrDie(spawner, "ptt-emit", idleForever, "failed to spawn ptt-emit thread");
  spawnOrDie(spawner, "ptt-tap", idleForever, "failed to spawn ptt-tap thread");
}

void stop_event_tap() {}

}  // namespace kestrel::shell
