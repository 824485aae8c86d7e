// The start-up hook: runs once on the main thread after the overlay window exists and
// before the event loop delivers anything. Steps are injected so the order and the
// failure paths can be driven in tests.
#pragma once

#include <functional>
#include <string>

#include "common/result.h"

namespace kestrel::shell {

struct StartupSteps {
  std::function<void()> setAccessoryPolicy = [] {};
  std::function<Result<void>()> buildTray = [] { return Result<void>{}; };
  std::function<Result<void>(const std::string& accelerator)> registerToggleShortcut =
      [](const std::string&) { return Result<void>{}; };
  std::function<void()> placeWindow = [] {};
  std::function<void()> applyOverlaySetup = [] {};
  std::function<void()> startOverlayCursor = [] {};
  std::function<void()> startPttService = [] {};
  // The desktop's own paths to push-to-talk and the toggle shortcut: its shortcut portal
  // and our session-bus interface. Failures are logged and survived.
  std::function<void()> startDesktopInput = [] {};
};

// Runs the steps in order. A tray failure ends the hook with that error; a toggle
// shortcut that cannot be registered is reported and survived.
Result<void> run_startup_hook(const StartupSteps& steps);

}  // namespace kestrel::shell
