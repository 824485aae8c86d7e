// Keys in the form the desktop's shortcut portal takes ("CTRL+SHIFT+r", "F13"), and the
// names the LCD and the log give them.
#pragma once

#include <optional>
#include <string>

#include "shell/platform/global_shortcuts.h"
#include "shell/ptt/binding.h"

namespace kestrel::shell {

// The toggle shortcut as a portal trigger: modifiers CTRL, SHIFT, ALT, LOGO, then the key's
// keysym name.
std::string portal_trigger(const Shortcut& shortcut);

// The key to suggest to the desktop for push-to-talk, or empty to suggest none. A desktop
// shortcut takes its key away from every application, while our own listening never does:
// so only keys that nothing types with and no application uses are suggested (F13 to F20).
// For any other binding the user may still give the shortcut a key in the desktop's
// settings. Mouse buttons and lone modifiers cannot be shortcuts at all.
std::string suggested_ptt_trigger(const Binding& binding);

// "T", "F13", "`": the name printed on the key at that macOS key code, for the keys a
// desktop can name; std::nullopt for the others.
std::optional<std::string> key_name(uint32_t macKeyCode);

// Shift, Control, Option, Command, Caps Lock and Fn, left or right: they only change
// other keys and are never a shortcut of their own.
bool is_lone_modifier(uint32_t macKeyCode);

}  // namespace kestrel::shell
