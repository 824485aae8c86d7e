// Where push-to-talk is heard: in every window, or only while an X11 window has the focus
// (a Wayland session, where XWayland hears nothing that goes to native windows, unless
// the desktop keeps the key as a shortcut for us).
#pragma once

#include <optional>
#include <string>

#include "shell/ptt/binding.h"

namespace kestrel::shell {

enum class PttReach { EveryWindow, X11Windows };

// `x11HearsEveryWindow`: an X11 session. `desktopTrigger`: the key the desktop keeps as
// our push-to-talk shortcut, as it describes it ("F13"); empty for none.
PttReach ptt_reach(const std::optional<Binding>& binding, bool x11HearsEveryWindow,
                   const std::string& desktopTrigger);

// "global" or "x11": the payload of "get_ptt_reach" and "ptt://reach".
std::string ptt_reach_name(PttReach reach);

// "T", "MOUSE4", "F13": the catalog's label, else the key's name, else "key 84".
std::string binding_display_name(const Binding& binding);

// The "[ptt]" line that tells the user which binding is global:
// "push-to-talk T works in every window", "push-to-talk MOUSE4 works only over X11
// windows", followed by "; desktop shortcut F13 works in every window" when the desktop
// keeps another key for it.
std::string ptt_reach_line(const std::optional<Binding>& binding, PttReach reach,
                           const std::string& desktopTrigger);

}  // namespace kestrel::shell
