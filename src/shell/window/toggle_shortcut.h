// The global shortcut that shows and hides the overlay window, whichever application has
// the focus, and the shell's record of which accelerator holds it.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "common/result.h"
#include "shell/core/app_handle.h"
#include "shell/platform/global_shortcuts.h"
#include "shell/ptt/press_edge.h"

namespace kestrel::shell {

inline constexpr const char* kDefaultToggleAccelerator = "CommandOrControl+Shift+R";

// The shell's managed state: one lock around an optional registration. Empty means the
// shell holds no toggle shortcut.
class ToggleShortcut {
 public:
  struct Registration {
    Shortcut shortcut;
    std::string accelerator;  // the text that registered it, byte for byte
  };

  // "toggle shortcut state poisoned" once an earlier holder failed while holding the lock.
  Result<std::optional<std::string>> accelerator() const;
  // The registered combination, if any (the desktop's portal is asked for the same).
  std::optional<Shortcut> shortcut() const;

  // Every path that hears the combination (the key grab, the desktop's portal, the session
  // bus, the X server's raw input) goes through this edge: one press, one toggle.
  PressEdge& press() { return press_; }

 private:
  friend Result<void> register_toggle_shortcut(const AppHandle&, const std::string&);
  mutable std::mutex mutex_;
  bool poisoned_ = false;
  std::optional<Registration> registration_;
  PressEdge press_;
};

// Registers `accelerator` as the toggle shortcut in place of the one held before; the
// same combination however spelled keeps the earlier registration. When the new one
// cannot be registered the old one is already gone and the state is left empty.
Result<void> register_toggle_shortcut(const AppHandle& app, const std::string& accelerator);

// What the shortcut does: a press shows the hidden window and hides the shown one; the
// release does nothing. `source` is the path that heard it: the same press heard through
// several paths toggles once. `nowMs`: a monotonic clock in milliseconds.
void on_toggle_shortcut(const AppHandle& app, ShortcutState state,
                        PressSource source = PressSource::Grab);
void on_toggle_shortcut(const AppHandle& app, ShortcutState state, PressSource source,
                        int64_t nowMs);

}  // namespace kestrel::shell
