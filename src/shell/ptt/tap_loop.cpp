#include "shell/ptt/tap_loop.h"

#include "common/diagnostics.h"
#include "shell/ptt/tap_dispatch.h"

namespace kestrel::shell {
namespace {

// One installed tap, from publishing it to the stop request until it is torn down.
void runInstalled(PttState& state, TapSource& tap) {
  state.tap_run_loop.store(&tap);
  diag("ptt", "event tap installed; global push-to-talk is live");
  // A stop request either sees the published tap and stops it, or came first and is seen
  // here; the tap never runs on unstopped past a stop request.
  if (!state.stop_requested.load()) {
    tap.run([&state](const TapEvent& event) { return dispatch_tap_event(state, event); });
  }
  state.tap_run_loop.store(nullptr);
  tap.tearDown();
}

}  // namespace

void run_tap_loop(PttState& state, TapSource& tap, TapRetryWait& wait) {
  if (!tap.permitted(true)) diag("ptt", tap.permissionMissingMessage());
  // A stop request that arrives while the loop waits ends it too: a tap built after the
  // quit path has run would listen on unstopped.
  while (!state.stop_requested.load()) {
    if (tap.permitted(false)) {
      if (tap.create()) {
        runInstalled(state, tap);
      } else {
        diag("ptt", "could not create the event tap; will retry");
      }
      if (state.stop_requested.load()) return;
    }
    wait.sleepFor(kTapRetryDelay);
  }
}

}  // namespace kestrel::shell
