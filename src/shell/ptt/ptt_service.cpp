/*
 * Prepares the push-to-talk state and runs two threads over it: one listens through the tap, the
 * other drains the queue into events. The queue, tap and wait are stored in the state before the
 * first spawn, so both threads find them in place. Stopping ends the listening side and leaves the
 * queue open.
 */
#include "shell/ptt/ptt_service.h"

#include "shell/ptt/ptt_emitter.h"
#include "shell/ptt/tap_loop.h"

namespace kestrel::shell {

void start_ptt_service(PttState& state, PttServiceOptions options) {
  // The exchange lets just one of several simultaneous callers through.
  if (state.started.exchange(true)) return;
  state.binding.store(pack_binding(kDefaultBinding));
  PttQueue& queue = publish_ptt_queue(state);
  state.owned_tap = options.tap ? options.tap : std::make_shared<NeverReportingTap>();
  state.owned_wait = options.wait ? options.wait : std::make_shared<SteadyRetryWait>();
  state.tap_wait.store(state.owned_wait.get());

  spawnOrDie(
      options.spawner, "ptt-emit",
      [&queue, events = options.events] { run_ptt_emitter(queue, events.get()); },
      "failed to spawn ptt-emit thread");
  spawnOrDie(
      options.spawner, "ptt-tap", [&state] { run_ptt_tap(state); },
      "failed to spawn ptt-tap thread");
}

void start_ptt_service(const ThreadSpawner& spawner, const AppHandle& app,
                       std::shared_ptr<TapSource> tap) {
  start_ptt_service(ptt_state(),
                    {.spawner = spawner, .events = app.events, .tap = std::move(tap), .wait = {}});
}

void run_ptt_tap(PttState& state) {
  run_tap_loop(state, *state.owned_tap, *state.owned_wait);
}

void stop_event_tap(PttState& state) {
  // The flag is set before the stop and the wake, so a loop roused by either already finds the
  // request.
  state.stop_requested.store(true);
  if (TapSource* source = state.tap_run_loop.exchange(nullptr)) source->stop();
  if (TapRetryWait* wait = state.tap_wait.load()) wait->wake();
}

void stop_event_tap() {
  stop_event_tap(ptt_state());
}

}  // namespace kestrel::shell
