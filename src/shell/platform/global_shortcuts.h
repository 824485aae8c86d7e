// The global-shortcut service: key combinations that reach this program whichever
// application has the focus. Accelerator texts ("CommandOrControl+Shift+R") are parsed
// here, free of any platform; each OS registers the parsed shortcuts its own way.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace kestrel::shell {

enum ShortcutModifier : uint32_t {
  kShortcutControl = 1,
  kShortcutShift = 2,
  kShortcutAlt = 4,
  kShortcutSuper = 8,
};

// A set of modifiers and one key. The key is its canonical name: "R", "5", "F12", "Space",
// "Up", "Minus", ...
struct Shortcut {
  uint32_t modifiers = 0;
  std::string key;

  bool operator==(const Shortcut&) const = default;
};

// Modifier names (any case): CommandOrControl, CmdOrCtrl, Control, Ctrl, Command, Cmd, Super,
// Alt, Option, Shift; on this platform the Command key is Super and CommandOrControl is
// Control. Key names (any case): A to Z, 0 to 9, F1 to F24, Space, Tab, Enter (Return),
// Escape (Esc), Backspace, Delete, Insert, Home, End, PageUp, PageDown, Up, Down, Left,
// Right (also ArrowUp ...), the punctuation keys by character or name (Plus for "+").
// Exactly one key; the error is the reason.
Result<Shortcut> parse_accelerator(std::string_view text);

// The keysym name of a parsed key, as X servers and desktop portals spell it ("r", "F13",
// "Return"); none for a key that has none.
std::optional<std::string> keysym_name(const std::string& key);

enum class ShortcutState { Pressed, Released };
using ShortcutHandler = std::function<void(ShortcutState)>;

class GlobalShortcutService {
 public:
  virtual ~GlobalShortcutService() = default;
  // Takes the combination system-wide and calls `handler` on the main thread for each press
  // and release of it (a held key's repeats are not new presses). Fails with the reason,
  // among them another application holding the combination. Any thread.
  virtual Result<void> registerShortcut(const Shortcut& shortcut, ShortcutHandler handler) = 0;
  // Gives the combination back. Any thread.
  virtual Result<void> unregisterShortcut(const Shortcut& shortcut) = 0;
};

}  // namespace kestrel::shell
