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
#include "seam/talk_mode.h"
#include "shell/core/command_table.h"
#include "shell/platform/desktop_shortcuts.h"
#include "shell/platform/global_shortcuts.h"
#include "shell/ptt/desktop/portal_press_run.h"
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
  // What the user should know about the desktop's push-to-talk shortcut (a declined dialog,
  // a key that never fires, a release that may be lost); empty once it works. For the
  // tray's tooltip.
  std::function<void(const std::string&)> onStatus;
  // The talk mode in force: whether a lost release would leave the radio on the air.
  std::function<TalkMode()> talkMode;
  // The symbol the running keymap gives a key (macOS key code), empty for none; none when it
  // cannot be read. The key suggested to the desktop is that symbol.
  std::function<std::optional<std::string>(uint32_t)> keymapSymbol;
};

class DesktopPtt {
 public:
  explicit DesktopPtt(DesktopPttOptions options);

  // Asks the desktop for push-to-talk and the toggle shortcut `toggleShortcut`. Main thread.
  void bind(DesktopShortcuts& shortcuts, const std::optional<Shortcut>& toggleShortcut);

  // The portal's signals for shortcut `id`: one press per run of Activated.
  void portalActivated(const std::string& id);
  void portalDeactivated(const std::string& id);
  // The portal's session ended: a held press is released, since its Deactivated never comes.
  void portalClosed();

  // The user chose another talk mode: says again whether the shortcut's release can be
  // relied on in it. Main thread.
  void talkModeChanged();

  // Any thread.
  PttReach reach() const;
  // Logs where the binding is heard when that changed, and tells the panel. Any thread.
  void announce();

  // "get_ptt_reach": "global" or "x11".
  void registerCommands(CommandTable& table);

 private:
  void onBound(const std::map<std::string, std::string>& triggers);
  // Logs what changed about the shortcut's trouble and tells the tray. Main thread.
  void reviewStatus();

  DesktopPttOptions options_;
  mutable std::mutex mutex_;
  std::string pttTrigger_;  // as the desktop describes it; empty: none
  std::string suggested_;   // the key we suggested for push-to-talk; empty: none
  std::string lastLine_;
  std::string lastBoundLine_;                   // main thread
  std::string unavailable_;                     // why the desktop keeps no shortcuts; main thread
  bool keyLost_ = false;                        // main thread
  std::string lastReleaseWarning_;              // main thread
  std::map<std::string, PortalPressRun> runs_;  // main thread
};

}  // namespace kestrel::shell
