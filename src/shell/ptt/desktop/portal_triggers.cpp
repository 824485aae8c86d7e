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
  const std::array<std::pair<uint32_t, const char*>, 4> modifiers = {{
      {kShortcutControl, "CTRL+"},
      {kShortcutShift, "SHIFT+"},
      {kShortcutAlt, "ALT+"},
      {kShortcutSuper, "LOGO+"},
  }};
  for (const auto& [bit, name] : modifiers) {
    if (shortcut.modifiers & bit) trigger += name;
  }
  return trigger + keysym_name(shortcut.key).value_or(shortcut.key);
}

std::string suggested_ptt_trigger(const Binding& binding) {
  if (binding.kind != BindingKind::Key) return {};
  const auto name = key_name(binding.code);
  if (!name || name->size() < 3 || (*name)[0] != 'F') return {};
  const int number = std::stoi(name->substr(1));
  return number >= 13 ? *name : std::string();
}

std::optional<std::string> key_name(uint32_t macKeyCode) {
  if (auto named = keyNames().find(macKeyCode); named != keyNames().end()) return named->second;
  return std::nullopt;
}

bool is_lone_modifier(uint32_t macKeyCode) {
  return macKeyCode >= 54 && macKeyCode <= 63;
}

}  // namespace kestrel::shell
