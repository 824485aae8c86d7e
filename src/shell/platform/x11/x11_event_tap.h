// The event tap on X11: XInput2 raw key and button events on the root window, read on a
// connection of its own. Listen-only: nothing is grabbed, so every key and button still
// reaches the focused application.
#pragma once

#include <memory>
#include <string>

#include "shell/platform/tap_source.h"

namespace kestrel::shell {

// `displayName` empty: the session's display. `waylandSession`: start-up found a Wayland
// compositor, whose XWayland hears only what goes to X11 windows; the tap says so once.
std::shared_ptr<TapSource> make_x11_event_tap(std::string displayName = {},
                                              bool waylandSession = false);

}  // namespace kestrel::shell
