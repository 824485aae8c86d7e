#include "shell/ptt/desktop/desktop_ptt.h"

#include "common/diagnostics.h"
#include "shell/ptt/desktop/portal_triggers.h"

namespace kestrel::shell {

DesktopPtt::DesktopPtt(DesktopPttOptions options) : options_(std::move(options)) {}

void DesktopPtt::bind(DesktopShortcuts& shortcuts, const std::optional<Shortcut>& toggleShortcut) {
  const auto binding = unpack_binding(options_.ptt->binding.load());
  std::vector<DesktopShortcut> wanted = {
      {kPttShortcutId, "Push to talk (press to start and stop)",
       binding ? suggested_ptt_trigger(*binding) : std::string()},
      {kToggleShortcutId, "Show or hide the radio",
       toggleShortcut ? portal_trigger(*toggleShortcut) : std::string()},
  };
  PttState* ptt = options_.ptt;
  auto toggle = options_.toggle;
  shortcuts.bind(
      std::move(wanted),
      {
          // A press is all either shortcut needs, so each activation is taken as a whole
          // press: a desktop that never sends the release (KDE Plasma for a shortcut run
          // from its settings) must not leave the shortcut held and deaf. Compositors send
          // no key repeats, so one activation is one press of the key.
          .onActivated =
              [ptt, toggle](const std::string& id) {
                if (id == kPttShortcutId) {
                  binding_down(*ptt, PressSource::Portal);
                  binding_up(*ptt, PressSource::Portal);
                }
                if (id == kToggleShortcutId && toggle) {
                  toggle(ShortcutState::Pressed, PressSource::Portal);
                  toggle(ShortcutState::Released, PressSource::Portal);
                }
              },
          .onDeactivated = [](const std::string&) {},
          .onBound =
              [this](const std::map<std::string, std::string>& triggers) { onBound(triggers); },
          .onUnavailable =
              [](const std::string& reason) {
                diag("ptt", "desktop shortcuts unavailable", reason);
              },
      });
}

void DesktopPtt::onBound(const std::map<std::string, std::string>& triggers) {
  const auto text = [&triggers](const char* id) {
    auto found = triggers.find(id);
    return found == triggers.end() || found->second.empty() ? std::string() : found->second;
  };
  const std::string ptt = text(kPttShortcutId);
  const std::string toggle = text(kToggleShortcutId);
  diag("ptt", "desktop shortcuts: push-to-talk " + (ptt.empty() ? "none" : ptt) + ", show/hide " +
                  (toggle.empty() ? "none" : toggle));
  {
    std::lock_guard lock(mutex_);
    pttTrigger_ = ptt;
  }
  announce();
}

PttReach DesktopPtt::reach() const {
  std::lock_guard lock(mutex_);
  return ptt_reach(unpack_binding(options_.ptt->binding.load()), options_.x11HearsEveryWindow,
                   pttTrigger_);
}

void DesktopPtt::announce() {
  const auto binding = unpack_binding(options_.ptt->binding.load());
  std::string line;
  PttReach reach = PttReach::EveryWindow;
  {
    std::lock_guard lock(mutex_);
    reach = ptt_reach(binding, options_.x11HearsEveryWindow, pttTrigger_);
    line = ptt_reach_line(binding, reach, pttTrigger_);
    if (line == lastLine_)
      line.clear();
    else
      lastLine_ = line;
  }
  if (!line.empty()) diag("ptt", line);
  if (options_.events) (void)options_.events->emitEvent("ptt://reach", ptt_reach_name(reach));
}

void DesktopPtt::registerCommands(CommandTable& table) {
  table.add("get_ptt_reach",
            [this](const CommandArgs&) -> Result<Json> { return Json(ptt_reach_name(reach())); });
}

}  // namespace kestrel::shell
