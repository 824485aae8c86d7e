// Accelerator texts come from the page ("set_toggle_shortcut"): any text is parsed or refused,
// never crashes, and what was parsed reads back the same from its canonical spelling.
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/platform/global_shortcuts.h"

namespace {

std::string canonical_text(const kestrel::shell::Shortcut& shortcut) {
  using namespace kestrel::shell;
  std::string text;
  if (shortcut.modifiers & kShortcutControl) text += "Control+";
  if (shortcut.modifiers & kShortcutShift) text += "Shift+";
  if (shortcut.modifiers & kShortcutAlt) text += "Alt+";
  if (shortcut.modifiers & kShortcutSuper) text += "Super+";
  return text + shortcut.key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto shortcut = kestrel::shell::parse_accelerator(text);
  if (!shortcut) return 0;
  const auto again = kestrel::shell::parse_accelerator(canonical_text(shortcut.value()));
  if (!again || !(again.value() == shortcut.value())) __builtin_trap();
  return 0;
}
