// Global shortcuts that the desktop itself keeps and delivers (on Linux, the GlobalShortcuts
// portal). The desktop hears them whichever window has the focus, also where this program
// cannot listen to input itself (a native Wayland window). The user has the last word on
// which key triggers each: the desktop may show them, let them change it or leave it unset.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kestrel::shell {

struct DesktopShortcut {
  std::string id;
  std::string description;  // what the desktop's settings list it as
  // The key suggested to the desktop, in the portal's syntax ("CTRL+SHIFT+r", "F13");
  // empty: suggest none and leave it to the user.
  std::string preferredTrigger;
};

struct DesktopShortcutEvents {
  // A shortcut's key went down / up. Main thread.
  std::function<void(const std::string& id)> onActivated;
  std::function<void(const std::string& id)> onDeactivated;
  // The keys the desktop assigned, by id, as it describes them ("Ctrl+Shift+R"); empty
  // text for a shortcut without one. After binding, and again after each change.
  std::function<void(const std::map<std::string, std::string>& triggers)> onBound;
  // The desktop offers no such shortcuts, or refused them: the reason.
  std::function<void(const std::string& reason)> onUnavailable;
  // The shortcuts stopped: the session was closed or the portal left the bus. A key held
  // then sends no Deactivated.
  std::function<void()> onClosed;
};

class DesktopShortcuts {
 public:
  virtual ~DesktopShortcuts() = default;
  // Asks the desktop for `shortcuts` once; answers arrive through `events` later.
  virtual void bind(std::vector<DesktopShortcut> shortcuts, DesktopShortcutEvents events) = 0;
  // Asks again for the same shortcuts in a new session (the old one closed first), so the
  // desktop can show its dialog again. Main thread.
  virtual void rebind() {}
};

}  // namespace kestrel::shell
