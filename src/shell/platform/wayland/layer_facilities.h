// The overlay's click-through and keyboard focus on a layer surface: the surface's input
// region follows the hit rect, and the compositor gives the radio the keyboard only while the
// user operates it from the keyboard.
#pragma once

#include <memory>

#include "shell/platform/input_shape.h"
#include "shell/platform/keyboard_focus.h"
#include "shell/platform/wayland/layer_overlay.h"

namespace kestrel::shell {

// Both act on `overlay`, which outlives them.
std::unique_ptr<InputShape> make_layer_input_shape(LayerOverlay& overlay);
std::unique_ptr<KeyboardFocus> make_layer_keyboard_focus(LayerOverlay& overlay);

}  // namespace kestrel::shell
