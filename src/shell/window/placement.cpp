#include "shell/window/placement.h"

#include "common/diagnostics.h"

namespace kestrel::shell {

Result<ShellWindow*> overlay_window(const AppHandle& app) {
  ShellWindow* window = app.windows ? app.windows->find(kOverlayLabel) : nullptr;
  if (!window) return fail(std::string("overlay window '") + kOverlayLabel + "' not found");
  return window;
}

void apply_overlay_setup(const AppHandle& app) {
  auto window = overlay_window(app);
  if (!window) return;
  if (auto onTop = window.value()->setAlwaysOnTop(true); !onTop) {
    diag("window", "set_always_on_top failed", onTop.error());
  }
  // The platform setup runs later on the main thread; the window is looked up again
  // there because it may be gone by then.
  bool queued = app.runOnMainThread && app.runOnMainThread([app] {
    auto target = overlay_window(app);
    if (!target || !app.applyNativeWindowSetup) return;
    if (auto setup = app.applyNativeWindowSetup(target.value()->nativeHandle()); !setup) {
      diag("window", "overlay window setup failed", setup.error());
    }
  });
  if (!queued) diag("window", "could not queue the overlay window setup", "event loop unavailable");
}

Result<void> set_overlay_visible(const AppHandle& app, bool visible) {
  auto window = overlay_window(app);
  if (!window) return fail(window.error());
  if (!visible) return window.value()->hide();
  if (auto shown = window.value()->show(); !shown) return shown;
  apply_overlay_setup(app);
  return {};
}

Result<void> toggle_overlay_visible(const AppHandle& app) {
  auto window = overlay_window(app);
  if (!window) return fail(window.error());
  auto visible = window.value()->isVisible();
  if (!visible) return fail(visible.error());
  return set_overlay_visible(app, !visible.value());
}

Result<void> save_position(const AppHandle&) {
  return {};
}

void restore_position(const AppHandle&) {}

void save_position_throttled(const AppHandle&) {}

}  // namespace kestrel::shell
