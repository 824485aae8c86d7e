/*
 * Opens an X connection of its own for each lookup and reads the symbol the key gives in the first
 * layout group, unshifted.
 */
#include "shell/platform/x11/x11_keymap.h"

#include "shell/platform/x11/x11_input_translation.h"
// Xlib last: its macros clash with the standard library.
#include <X11/XKBlib.h>

#include "shell/platform/x11/x11_display.h"

namespace kestrel::shell {

std::optional<std::string> x11_keymap_symbol(uint32_t macKeyCode, const std::string& displayName) {
  const auto xKeycode = x11_key_code_for_mac(macKeyCode);
  if (!xKeycode) return std::nullopt;
  DisplayPtr display(XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str()));
  if (!display) return std::nullopt;
  // The cast loses nothing: the highest evdev code in the table, 190, becomes X key code 198,
  // within KeyCode's eight bits.
  const KeySym symbol = XkbKeycodeToKeysym(display.get(), static_cast<KeyCode>(*xKeycode), 0, 0);
  if (symbol == NoSymbol) return std::string();
  const char* name = XKeysymToString(symbol);
  return name ? std::string(name) : std::string();
}

}  // namespace kestrel::shell
