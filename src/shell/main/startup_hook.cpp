/*
 * Calls the injected steps one after another on the caller's thread; a tray error returns before
 * the window is placed or any input starts.
 */
#include "shell/main/startup_hook.h"

#include "common/diagnostics.h"
#include "shell/window/toggle_shortcut.h"

namespace kestrel::shell {

Result<void> run_startup_hook(const StartupSteps& steps) {
  steps.setAccessoryPolicy();
  if (auto tray = steps.buildTray(); !tray) return tray;
  if (auto shortcut = steps.registerToggleShortcut(kDefaultToggleAccelerator); !shortcut) {
    diag("setup", "default toggle shortcut unavailable", shortcut.error());
  }
  // These steps return nothing, so success means only that they were called.
  steps.placeWindow();
  steps.applyOverlaySetup();
  steps.startOverlayCursor();
  steps.startPttService();
  steps.startDesktopInput();
  return {};
}

}  // namespace kestrel::shell
