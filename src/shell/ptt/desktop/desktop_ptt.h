// Push-to-talk and the toggle shortcut through the desktop itself: the shortcuts the
// desktop keeps for us (its portal) and the calls its own key bindings make on our
// session-bus interface. Both feed the same press edges as the X server's input, so one
// press heard twice acts once. Also says where the current binding is heard: a "[ptt]"
// line, the command "get_ptt_reach" and the event "ptt://reach" for the LCD.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "seam/command_channel.h"
#include "shell/core/command_table.h"
#include "shell/platform/desktop_shortcuts.h"
#include "shell/platform/global_shortcuts.h"
#include "shell/ptt/desktop/ptt_reach.h"
#include "shell/ptt/ptt_state.h"

namespace kestrel::shell {

// The desktop's ids of our two shortcuts.
inline constexpr const char* kPttShortcutId = "push-to-talk";
inline constexpr const char* kToggleShortcutId = "show-hide";

struct DesktopPttOptions {
  PttState* ptt = nullptr;
  // An X11 session: the X server hears every window.
  bool x11HearsEveryWindow = true;
  // Where "ptt://reach" goes.
  std::shared_ptr<EventEmitter> events;
  // What the toggle shortcut does, for a press or release that arrives through `source`.
  std::function<void(ShortcutState, PressSource)> toggle;
};

class DesktopPtt {
 public:
  explicit DesktopPtt(DesktopPttOptions options);

  // Asks the desktop for push-to-talk and the toggle shortcut `toggleShortcut`. Main thread.
  void bind(DesktopShortcuts& shortcuts, const std::optional<Shortcut>& toggleShortcut);

  // Any thread.
  PttReach reach() const;
  // Logs where the binding is heard when that changed, and tells the panel. Any thread.
  void announce();

  // "get_ptt_reach": "global" or "x11".
  void registerCommands(CommandTable& table);

 private:
  void onBound(const std::map<std::string, std::string>& triggers);

  DesktopPttOptions options_;
  mutable std::mutex mutex_;
  std::string pttTrigger_;  // as the desktop describes it; empty: none
  std::string lastLine_;
};

}  // namespace kestrel::shell
