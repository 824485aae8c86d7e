/*
 * Hides a window instead of letting it close, and refreshes the overlay's saved position when it
 * moves and its setup when its focus changes.
 */
#include "shell/main/window_events.h"

#include "common/diagnostics.h"
#include "shell/window/placement.h"

namespace kestrel::shell {

bool handle_window_event(const AppHandle& app, const std::string& label, WindowEventKind kind) {
  const bool isOverlay = label == kOverlayLabel;
  switch (kind) {
    case WindowEventKind::CloseRequested: {
      std::shared_ptr<ShellWindow> window = app.windows ? app.windows->find(label) : nullptr;
      Result<void> hidden = window ? window->hide() : Result<void>(fail("window not found"));
      if (!hidden) diag("window", "hide on close request failed", hidden.error());
      // Prevented even when the window was not found or could not be hidden: the error goes to
      // diag() and the window stays open.
      return true;
    }
    case WindowEventKind::Moved:
      if (isOverlay) save_position_soon(app);
      return false;
    case WindowEventKind::FocusGained:
    case WindowEventKind::FocusLost:
      if (isOverlay) apply_overlay_setup(app);
      return false;
    case WindowEventKind::Other:
      return false;
  }
  return false;
}

}  // namespace kestrel::shell
