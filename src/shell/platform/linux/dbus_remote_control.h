// The radio's interface on the user's session bus: net.kestrelradio.overlay, so that a
// compositor's key binding (sway's bindsym, a GNOME custom shortcut) can key the radio
// with `busctl --user call` or `gdbus call`.
#pragma once

#include <memory>
#include <string>

#include "shell/platform/remote_control.h"

namespace kestrel::shell {

inline constexpr const char* kRemoteControlService = "net.kestrelradio.overlay";
inline constexpr const char* kRemoteControlPath = "/net/kestrelradio/overlay";
inline constexpr const char* kRemoteControlInterface = "net.kestrelradio.overlay";

// On the session bus; `busAddress` names another bus (tests run a private one).
std::unique_ptr<RemoteControl> make_dbus_remote_control(const std::string& busAddress = {});

}  // namespace kestrel::shell
