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
  std::function<void()> pttPress;        // one press of push-to-talk (a toggle)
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
};

}  // namespace kestrel::shell
