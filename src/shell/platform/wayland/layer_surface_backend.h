// The overlay as a Wayland layer surface in the compositor's overlay layer (KDE Plasma, sway
// and other compositors that offer the layer shell), on the toolkit's own Wayland connection.
#pragma once

#include <memory>

#include "shell/window/overlay_backend.h"

namespace kestrel::shell {

std::unique_ptr<OverlayBackend> make_layer_surface_backend();

}  // namespace kestrel::shell
