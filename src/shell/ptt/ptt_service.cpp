#include "shell/ptt/ptt_service.h"

#include "shell/ptt/ptt_emitter.h"
#include "shell/ptt/tap_dispatch.h"

namespace kestrel::shell {

void start_ptt_service(PttState& state, PttServiceOptions options) {
  if (state.started.exchange(true)) return;
  state.binding.store(pack_binding(kDefaultBinding));
  PttQueue& queue = publish_ptt_queue(state);
  state.owned_tap = options.tap ? options.tap : std::make_shared<NeverReportingTap>();

  spawnOrDie(
      options.spawner, "ptt-emit",
      [&queue, events = options.events] { run_ptt_emitter(queue, events.get()); },
      "failed to spawn ptt-emit thread");
  spawnOrDie(
      options.spawner, "ptt-tap", [&state] { run_ptt_tap(state); },
      "failed to spawn ptt-tap thread");
}

void start_ptt_service(const ThreadSpawner& spawner, const AppHandle& app) {
  start_ptt_service(ptt_state(), {.spawner = spawner, .events = app.events, .tap = {}});
}

void run_ptt_tap(PttState& state) {
  TapSource& source = *state.owned_tap;
  state.tap_run_loop.store(&source);
  // A stop request that came before the source was published found nothing to stop.
  if (state.stop_requested.load()) source.stop();
  source.run([&state](const TapEvent& event) { return dispatch_tap_event(state, event); });
  state.tap_run_loop.store(nullptr);
}

void stop_event_tap(PttState& state) {
  state.stop_requested.store(true);
  if (TapSource* source = state.tap_run_loop.exchange(nullptr)) source->stop();
}

void stop_event_tap() {
  stop_event_tap(ptt_state());
}

}  // namespace kestrel::shell
