// The accelerator parser behind every platform's global-shortcut service.
#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <utility>

#include "shell/platform/global_shortcuts.h"

namespace kestrel::shell {
namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// bytes of non-ASCII text are where char is signed.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Compares exactly, so the caller must pass the name in lower case. "commandorcontrol" gives the
// Control bit, while plain "command" gives Super.
std::optional<uint32_t> modifierNamed(const std::string& name) {
  static const std::array<std::pair<const char*, uint32_t>, 10> kModifiers = {{
      {"commandorcontrol", kShortcutControl},
      {"cmdorctrl", kShortcutControl},
      {"control", kShortcutControl},
      {"ctrl", kShortcutControl},
      {"command", kShortcutSuper},
      {"cmd", kShortcutSuper},
      {"super", kShortcutSuper},
      {"alt", kShortcutAlt},
      {"option", kShortcutAlt},
      {"shift", kShortcutShift},
  }};
  for (auto [candidate, bit] : kModifiers) {
    if (name == candidate) return bit;
  }
  return std::nullopt;
}

// The canonical name of a key, from its name or its character in any case.
std::optional<std::string> keyNamed(std::string_view text) {
  const std::string name = lower(text);
  // A single letter or digit is its own canonical name in upper case: "r" gives "R", "5" stays
  // "5". A lone "f" ends here too, as the letter.
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(name[0]))));
  }
  // The length, the digits and the first digit are checked before std::stoi, which therefore sees
  // only 1 to 99 and cannot throw. "f05" fails on its leading zero.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f' &&
      std::all_of(name.begin() + 1, name.end(), [](char c) { return std::isdigit(c); }) &&
      name[1] != '0') {
    const int number = std::stoi(name.substr(1));
    // "f25" to "f99" fall through to the table below, match nothing there and end as unknown.
    if (number >= 1 && number <= 24) return std::string("F").append(std::to_string(number));
  }
  // Synonyms share one canonical name, so that "Esc" and "Escape" parse to equal Shortcuts. The
  // character "+" has no entry because parse_accelerator() splits at it; that key is written
  // "Plus".
  static const std::array<std::pair<const char*, const char*>, 42> kNamed = {{
      {"space", "Space"},
      {"tab", "Tab"},
      {"enter", "Enter"},
      {"return", "Enter"},
      {"escape", "Escape"},
      {"esc", "Escape"},
      {"backspace", "Backspace"},
      {"delete", "Delete"},
      {"insert", "Insert"},
      {"home", "Home"},
      {"end", "End"},
      {"pageup", "PageUp"},
      {"pagedown", "PageDown"},
      {"up", "Up"},
      {"down", "Down"},
      {"left", "Left"},
      {"right", "Right"},
      {"arrowup", "Up"},
      {"arrowdown", "Down"},
      {"arrowleft", "Left"},
      {"arrowright", "Right"},
      {"plus", "Plus"},
      {"minus", "Minus"},
      {"-", "Minus"},
      {"equal", "Equal"},
      {"=", "Equal"},
      {"comma", "Comma"},
      {",", "Comma"},
      {"period", "Period"},
      {".", "Period"},
      {"slash", "Slash"},
      {"/", "Slash"},
      {"backslash", "Backslash"},
      {"\\", "Backslash"},
      {"semicolon", "Semicolon"},
      {";", "Semicolon"},
      {"quote", "Quote"},
      {"'", "Quote"},
      {"backquote", "Backquote"},
      {"`", "Backquote"},
      {"bracketleft", "BracketLeft"},
      {"bracketright", "BracketRight"},
  }};
  for (auto [candidate, canonical] : kNamed) {
    if (name == candidate) return std::string(canonical);
  }
  if (name == "[") return std::string("BracketLeft");
  if (name == "]") return std::string("BracketRight");
  return std::nullopt;
}

}  // namespace

// Cuts the text at each "+" and sorts every part into modifier or key, in any order.
// "Ctrl+Shift+r" collects 1 | 2 = 3 as modifiers and "R" as the key.
Result<Shortcut> parse_accelerator(std::string_view text) {
  Shortcut shortcut;
  bool haveKey = false;
  std::string_view rest = text;
  for (;;) {
    const size_t plus = rest.find('+');
    // For the last part `plus` is npos, and substr(0, npos) takes all that remains.
    const std::string_view token = rest.substr(0, plus);
    // Catches an empty text and a leading, trailing or doubled "+": "Ctrl++" leaves an empty part
    // after "Ctrl".
    if (token.empty()) return fail("empty part in the accelerator");
    // Lowered here because modifierNamed() compares exactly, while keyNamed() lowers its own
    // argument. Naming a modifier twice sets the same bit again and is no error.
    if (auto modifier = modifierNamed(lower(token))) {
      shortcut.modifiers |= *modifier;
    } else if (auto key = keyNamed(token)) {
      // The same key given twice is refused as well, unlike a repeated modifier.
      if (haveKey) {
        return fail("more than one key: '" + shortcut.key + "' and '" + *key + "'");
      }
      shortcut.key = *key;
      haveKey = true;
    } else {
      return fail("unknown key or modifier '" + std::string(token) + "'");
    }
    // Tested only after the part was handled, so that the last one counts too.
    if (plus == std::string_view::npos) break;
    rest = rest.substr(plus + 1);
  }
  if (!haveKey) return fail("no key, only modifiers");
  return shortcut;
}

// Expects the canonical spelling that keyNamed() produces: "Enter" gives "Return", but "enter"
// gives nothing. A key name added there needs an entry here as well, unless it is a letter, a
// digit or an F key.
std::optional<std::string> keysym_name(const std::string& key) {
  static const std::pair<const char*, const char*> kNames[] = {
      {"Space", "space"},
      {"Tab", "Tab"},
      {"Enter", "Return"},
      {"Escape", "Escape"},
      {"Backspace", "BackSpace"},
      {"Delete", "Delete"},
      {"Insert", "Insert"},
      {"Home", "Home"},
      {"End", "End"},
      {"PageUp", "Prior"},
      {"PageDown", "Next"},
      {"Up", "Up"},
      {"Down", "Down"},
      {"Left", "Left"},
      {"Right", "Right"},
      {"Plus", "plus"},
      {"Minus", "minus"},
      {"Equal", "equal"},
      {"Comma", "comma"},
      {"Period", "period"},
      {"Slash", "slash"},
      {"Backslash", "backslash"},
      {"Semicolon", "semicolon"},
      {"Quote", "apostrophe"},
      {"Backquote", "grave"},
      {"BracketLeft", "bracketleft"},
      {"BracketRight", "bracketright"},
  };
  for (auto [name, keysym] : kNames) {
    if (key == name) return std::string(keysym);
  }
  // Letters go out in lower case, "R" as "r"; Shift is carried by the modifiers, not by the
  // letter's case.
  if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') {
    return std::string(1, static_cast<char>(key[0] - 'A' + 'a'));
  }
  // The letter F has already returned as "f" above, so a leading "F" here means a function key. An
  // empty key has the terminator as key[0] and falls through to none.
  if (key.size() == 1 || key[0] == 'F') return key;  // digits, F1 to F24
  return std::nullopt;
}

}  // namespace kestrel::shell
