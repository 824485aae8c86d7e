/*
 * Decides whether a push-to-talk binding is heard in every window or only over X11 ones, and words
 * the answer for the user. The reach is worked out first and then handed to the line builder,
 * which takes it as given. Nothing here keeps state.
 */
#include "shell/ptt/desktop/ptt_reach.h"

#include "shell/ptt/desktop/portal_triggers.h"
#include "shell/ptt/ptt_catalog.h"

namespace kestrel::shell {
namespace {

// The desktop keeps this very key for us: pressing it works wherever the focus is.
bool desktopKeepsKey(const Binding& binding, const std::string& desktopTrigger) {
  // A mouse code numbers a button, so it must not reach the key lookup, where 1 or 2 would be read
  // as a macOS key code.
  if (binding.kind != BindingKind::Key || is_lone_modifier(binding.code)) return false;
  return trigger_is_key(desktopTrigger, binding.code);
}

}  // namespace

PttReach ptt_reach(const std::optional<Binding>& binding, bool x11HearsEveryWindow,
                   const std::string& desktopTrigger) {
  if (x11HearsEveryWindow) return PttReach::EveryWindow;
  if (binding && desktopKeepsKey(*binding, desktopTrigger)) return PttReach::EveryWindow;
  return PttReach::X11Windows;
}

std::string ptt_reach_name(PttReach reach) {
  return reach == PttReach::EveryWindow ? "global" : "x11";
}

std::string binding_display_name(const Binding& binding) {
  for (const PttCatalogEntry& entry : ptt_catalog()) {
    // The catalog goes first because its label can differ from the key's name: key 50 gives "`
    // (TILDE)" here.
    if (entry.binding == binding) return entry.label;
  }
  // Side buttons outside the catalog continue its numbering: code 3 becomes MOUSE6.
  if (binding.kind == BindingKind::Mouse) return "MOUSE" + std::to_string(binding.code + 3);
  if (auto name = key_name(binding.code)) return *name;
  return "key " + std::to_string(binding.code);
}

std::string ptt_reach_line(const std::optional<Binding>& binding, PttReach reach,
                           const std::string& desktopTrigger) {
  const std::string name = binding ? binding_display_name(*binding) : "(none)";
  if (reach == PttReach::EveryWindow) return "push-to-talk " + name + " works in every window";
  std::string line = "push-to-talk " + name + " works only over X11 windows";
  if (!desktopTrigger.empty()) {
    line += "; desktop shortcut " + desktopTrigger + " works in every window";
  }
  return line;
}

}  // namespace kestrel::shell
