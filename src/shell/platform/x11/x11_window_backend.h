// The overlay as an override-redirect X11 window: on an X server, and on XWayland inside a
// Wayland desktop without the layer shell (GNOME).
#pragma once

#include <memory>

#include "shell/window/overlay_backend.h"

namespace kestrel::shell {

// `waylandSession`: start-up found a Wayland compositor, so the X server is its XWayland.
std::unique_ptr<OverlayBackend> make_x11_window_backend(bool waylandSession);

}  // namespace kestrel::shell
