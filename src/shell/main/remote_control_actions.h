// What the desktop's own key bindings can ask of the radio through its session-bus interface:
// push-to-talk and the toggle shortcut reach the PTT logic, show and hide the overlay.
#pragma once

#include <functional>

#include "shell/core/app_handle.h"
#include "shell/platform/global_shortcuts.h"
#include "shell/platform/remote_control.h"
#include "shell/ptt/press_edge.h"
#include "shell/ptt/ptt_state.h"

namespace kestrel::shell {

// What a call on the session-bus interface does: a press of push-to-talk (a toggle, so
// a press without a hold), a press of the toggle shortcut, show, hide.
RemoteControlActions remote_control_actions(PttState& ptt, const AppHandle& app,
                                            std::function<void(ShortcutState, PressSource)> toggle);

}  // namespace kestrel::shell
