// What the running keymap sends for a key, read from the X server (on a Wayland desktop its
// XWayland, which follows the compositor's keymap): the symbol a desktop binds a shortcut to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kestrel::shell {

// The keysym name ("XF86Tools") of the key at macOS key code `macKeyCode` without
// modifiers; empty when the keymap gives that key no symbol; none when no X server could be
// asked or the key has no X key code. `displayName` empty: the session's display.
std::optional<std::string> x11_keymap_symbol(uint32_t macKeyCode,
                                             const std::string& displayName = {});

}  // namespace kestrel::shell
