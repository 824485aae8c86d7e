// The push-to-talk service: the binding, the queue and the "ptt-emit" and "ptt-tap"
// threads that turn global input into shell events.
#pragma once

#include "shell/platform/named_thread.h"

namespace kestrel::shell {

// Starts the service once per process: "ptt-emit", then "ptt-tap". The process ends with
// "failed to spawn ptt-emit thread" / "failed to spawn ptt-tap thread" when it cannot.
void start_ptt_service(const ThreadSpawner& spawner);

// Stops listening to global input (quit path). Safe to call at any time.
void stop_event_tap();

}  // namespace kestrel::shell
