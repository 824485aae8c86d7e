// Lets the desktop's own key bindings drive the radio: any compositor or desktop can bind
// a key to a call on this interface (on Linux, methods on the user's session bus), which
// reaches the radio whichever window has the focus. One implementation per OS.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "common/result.h"

namespace kestrel::shell {

// What a caller can ask for. Each runs on the main thread.
struct RemoteControlActions {
  std::function<void()> pttPress;  // one press of push-to-talk, down and up at once
  std::function<void()> pttDown;   // its key down, for bindings that call on release too
  std::function<void()> pttUp;     // and up
  // The talk mode's name ("toggle", "hold", "tap-or-hold"); setting an unknown name fails.
  std::function<std::string()> talkMode;
  std::function<Result<void>(const std::string&)> setTalkMode;
  std::function<void()> toggleShortcut;  // what the toggle shortcut does: show or hide
  std::function<void()> show;
  std::function<void()> hide;
};

class RemoteControl {
 public:
  virtual ~RemoteControl() = default;
  // Starts answering calls. Fails with the reason when nothing can reach it: no session
  // bus, or another instance answers there already (it is left alone).
  virtual Result<void> start(RemoteControlActions actions) = 0;
  // Tells the callers that the talk mode is now `name` (a property-changed signal).
  virtual void talkModeChanged(const std::string& name) { (void)name; }
};

}  // namespace kestrel::shell
