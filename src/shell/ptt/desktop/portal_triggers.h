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
// so only keys that nothing types with and no application uses are suggested (F13 to F18).
// A desktop binds the key symbol the keymap gives, and the usual keymaps give none of those
// keys its F-name (F13 sends XF86Tools), so the suggestion is the keymap's symbol:
// `keymapSymbol` when the running keymap could be read, else the usual keymap's. For any
// other binding the user may still give the shortcut a key in the desktop's settings. Mouse
// buttons and lone modifiers cannot be shortcuts at all.
std::string suggested_ptt_trigger(const Binding& binding,
                                  const std::optional<std::string>& keymapSymbol = std::nullopt);

// The symbol the usual keymap (evdev keycodes, "inet" symbols) gives the key at a macOS key
// code, where it differs from the key's name: XF86Tools for F13 to XF86Launch9 for F18, and
// none for F19 (which sends nothing there) and F20 (the desktop's own microphone mute).
std::optional<std::string> usual_keymap_symbol(uint32_t macKeyCode);

// A shortcut as the desktop describes it: GNOME's "Press <Control><Alt>t", KDE's
// "Ctrl+Alt+T", our own "CTRL+SHIFT+r". `key` is its last key as written ("t", "Tools").
struct DesktopTrigger {
  bool modifiers = false;
  std::string key;
};
DesktopTrigger parse_desktop_trigger(const std::string& description);

// Whether the desktop's shortcut `description` is the key at `macKeyCode` alone, named by
// its printed name ("F13", "t") or by its keymap symbol ("XF86Tools", GNOME's "Tools").
bool trigger_is_key(const std::string& description, uint32_t macKeyCode);

// "T", "F13", "`": the name printed on the key at that macOS key code, for the keys a
// desktop can name; std::nullopt for the others.
std::optional<std::string> key_name(uint32_t macKeyCode);

// Shift, Control, Option, Command, Caps Lock and Fn, left or right: they only change
// other keys and are never a shortcut of their own.
bool is_lone_modifier(uint32_t macKeyCode);

}  // namespace kestrel::shell
