// The push-to-talk service: stores the default binding, creates the queue and starts the
// "ptt-emit" and "ptt-tap" threads that turn global input into shell events.
#pragma once

#include <memory>

#include "seam/command_channel.h"
#include "shell/core/app_handle.h"
#include "shell/platform/named_thread.h"
#include "shell/platform/tap_source.h"
#include "shell/ptt/ptt_state.h"

namespace kestrel::shell {

struct PttServiceOptions {
  ThreadSpawner spawner;
  // Where "ptt-emit" sends the events; shared because that thread is never joined.
  std::shared_ptr<EventEmitter> events;
  // The platform's tap; empty: one that never reports input.
  std::shared_ptr<TapSource> tap;
  // The pause between the tap loop's attempts; empty: the real 5 seconds.
  std::shared_ptr<TapRetryWait> wait;
};

// Starts the service of `state` once; later calls do nothing. The process ends with
// "failed to spawn ptt-emit thread" / "failed to spawn ptt-tap thread" when it cannot.
void start_ptt_service(PttState& state, PttServiceOptions options);
// The process's service, emitting through the application handle, listening through `tap`.
void start_ptt_service(const ThreadSpawner& spawner, const AppHandle& app,
                       std::shared_ptr<TapSource> tap);

// Stops listening to global input (quit path). Safe to call at any time, from any thread.
void stop_event_tap(PttState& state);
void stop_event_tap();

// The body of "ptt-tap": the tap loop over the state's tap until a stop request.
void run_ptt_tap(PttState& state);

}  // namespace kestrel::shell
