#include "shell/main/quit.h"

#include <cstdlib>

#include "shell/ptt/ptt_service.h"
#include "shell/window/placement.h"

namespace kestrel::shell {

QuitSteps defaultQuitSteps() {
  return {.stopEventTap = [] { stop_event_tap(); }, .exitProcessNow = [] { std::exit(0); }};
}

void quit_application(const AppHandle& app, const QuitSteps& steps) {
  (void)save_position(app);  // a failed save must not keep the user from quitting
  steps.stopEventTap();
  if (!app.exit || !app.exit(0)) steps.exitProcessNow();
}

}  // namespace kestrel::shell
