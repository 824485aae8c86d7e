// What the desktop's own key bindings can ask of the radio through its session-bus interface:
// push-to-talk (a press, or its down and up apart) and the toggle shortcut reach the PTT logic,
// the talk mode is read and chosen, show and hide the overlay.
#pragma once

#include <functional>

#include "shell/core/app_handle.h"
#include "shell/platform/global_shortcuts.h"
#include "shell/platform/remote_control.h"
#include "shell/ptt/press_edge.h"
#include "shell/ptt/ptt_state.h"
#include "shell/ptt/talk_mode.h"

namespace kestrel::shell {

// What a call on the session-bus interface does: a press of push-to-talk (down and up at
// once), its down and its up apart, a press of the toggle shortcut, show, hide.
// `talkMode` is read and chosen through the interface's TalkMode property.
RemoteControlActions remote_control_actions(PttState& ptt, const AppHandle& app,
                                            std::function<void(ShortcutState, PressSource)> toggle,
                                            TalkModeSetting* talkMode = nullptr);

}  // namespace kestrel::shell
