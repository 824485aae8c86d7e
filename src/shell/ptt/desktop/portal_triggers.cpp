/*
 * Translates between macOS key codes, the trigger text suggested to a desktop, and the description
 * a desktop sends back. Two fixed tables supply the printed names and the usual keymap symbols; a
 * code missing from a table gives nullopt, which callers treat as no suggestion or no match.
 * Descriptions are compared by first splitting off modifiers with parse_desktop_trigger, then
 * matching the remaining key against both names.
 */
#include "shell/ptt/desktop/portal_triggers.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <utility>

namespace kestrel::shell {
namespace {

// The ANSI layout's macOS key codes of the keys with a printed name.
const std::map<uint32_t, std::string>& keyNames() {
  static const std::map<uint32_t, std::string> names = {
      {0, "A"},     {1, "S"},     {2, "D"},     {3, "F"},     {4, "H"},     {5, "G"},
      {6, "Z"},     {7, "X"},     {8, "C"},     {9, "V"},     {11, "B"},    {12, "Q"},
      {13, "W"},    {14, "E"},    {15, "R"},    {16, "Y"},    {17, "T"},    {18, "1"},
      {19, "2"},    {20, "3"},    {21, "4"},    {22, "6"},    {23, "5"},    {25, "9"},
      {26, "7"},    {28, "8"},    {29, "0"},    {31, "O"},    {32, "U"},    {34, "I"},
      {35, "P"},    {37, "L"},    {38, "J"},    {40, "K"},    {45, "N"},    {46, "M"},
      {50, "`"},    {42, "\\"},   {122, "F1"},  {120, "F2"},  {99, "F3"},   {118, "F4"},
      {96, "F5"},   {97, "F6"},   {98, "F7"},   {100, "F8"},  {101, "F9"},  {109, "F10"},
      {103, "F11"}, {111, "F12"}, {105, "F13"}, {107, "F14"}, {113, "F15"}, {106, "F16"},
      {64, "F17"},  {79, "F18"},  {80, "F19"},  {90, "F20"},
  };
  return names;
}

}  // namespace

std::string portal_trigger(const Shortcut& shortcut) {
  std::string trigger;
  // The order here is the order in the text: Shift and Control together always give "CTRL+SHIFT+"
  // before the key.
  const std::array<std::pair<uint32_t, const char*>, 4> modifiers = {{
      {kShortcutControl, "CTRL+"},
      {kShortcutShift, "SHIFT+"},
      {kShortcutAlt, "ALT+"},
      {kShortcutSuper, "LOGO+"},
  }};
  for (const auto& [bit, name] : modifiers) {
    if (shortcut.modifiers & bit) trigger += name;
  }
  // A key that keysym_name does not know is passed on as it is written.
  return trigger + keysym_name(shortcut.key).value_or(shortcut.key);
}

std::string suggested_ptt_trigger(const Binding& binding,
                                  const std::optional<std::string>& keymapSymbol) {
  if (binding.kind != BindingKind::Key) return {};
  const auto name = key_name(binding.code);
  // Leaves only names such as "F10" to "F20", so stoi below always finds digits. "F5" is too short
  // and "A" has no number; F10 to F12 are then refused by the limit of 13.
  if (!name || name->size() < 3 || (*name)[0] != 'F') return {};
  const int number = std::stoi(name->substr(1));
  if (number < 13) return {};
  // An empty symbol from the keymap is an answer and is kept, which ends in no suggestion; only an
  // unread keymap falls back to the table. There F13 (105) gives "XF86Tools", while F19 and F20
  // have no entry and so no suggestion.
  const auto symbol = keymapSymbol ? keymapSymbol : usual_keymap_symbol(binding.code);
  // A key that sends nothing cannot be bound, and the media keys are the desktop's own.
  if (!symbol || symbol->empty() || symbol->starts_with("XF86Audio")) return {};
  return *symbol;
}

std::optional<std::string> usual_keymap_symbol(uint32_t macKeyCode) {
  static const std::map<uint32_t, std::string> symbols = {
      {105, "XF86Tools"},   {107, "XF86Launch5"}, {113, "XF86Launch6"},
      {106, "XF86Launch7"}, {64, "XF86Launch8"},  {79, "XF86Launch9"},
  };
  if (auto found = symbols.find(macKeyCode); found != symbols.end()) return found->second;
  return std::nullopt;
}

DesktopTrigger parse_desktop_trigger(const std::string& description) {
  std::string text = description;
  if (text.starts_with("Press ")) text.erase(0, 6);
  DesktopTrigger trigger;
  // GNOME's form: each modifier in angle brackets before the key.
  while (text.starts_with("<")) {
    const auto close = text.find('>');
    // Without a closing bracket the rest is taken as the key, so a lone "<" is read as that key
    // and the loop ends.
    if (close == std::string::npos) break;
    trigger.modifiers = true;
    text.erase(0, close + 1);
  }
  // KDE's and ours: modifiers joined to the key with '+' (the key itself may be '+').
  const auto plus = text.size() > 1 ? text.rfind('+', text.size() - 2) : std::string::npos;
  // The search skips the last character: "CTRL+SHIFT+F13" leaves "F13", and "CTRL++" leaves "+". A
  // lone "+" is a key without modifiers.
  if (plus != std::string::npos) {
    trigger.modifiers = true;
    text.erase(0, plus + 1);
  }
  trigger.key = text;
  return trigger;
}

bool trigger_is_key(const std::string& description, uint32_t macKeyCode) {
  const DesktopTrigger trigger = parse_desktop_trigger(description);
  // A trigger with modifiers is not the bare key, even when its last part matches.
  if (trigger.modifiers || trigger.key.empty()) return false;
  const auto same = [](const std::string& a, const std::string& b) {
    // Both ends are given, so lengths must agree and "F1" does not match "F13". The casts are
    // needed because toupper is undefined for negative char values.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return std::toupper(static_cast<unsigned char>(x)) ==
             std::toupper(static_cast<unsigned char>(y));
    });
  };
  // Code 105 matches "F13" here and "XF86Tools" or "Tools" below, in any letter case.
  if (auto name = key_name(macKeyCode); name && same(*name, trigger.key)) return true;
  const auto symbol = usual_keymap_symbol(macKeyCode);
  // GNOME keeps XF86Tools as "Tools".
  return symbol && (same(*symbol, trigger.key) ||
                    (symbol->starts_with("XF86") && same(symbol->substr(4), trigger.key)));
}

std::optional<std::string> key_name(uint32_t macKeyCode) {
  if (auto named = keyNames().find(macKeyCode); named != keyNames().end()) return named->second;
  return std::nullopt;
}

bool is_lone_modifier(uint32_t macKeyCode) {
  // Both ends count; the next code, 64, is F17 in the name table.
  return macKeyCode >= 54 && macKeyCode <= 63;
}

}  // namespace kestrel::shell
