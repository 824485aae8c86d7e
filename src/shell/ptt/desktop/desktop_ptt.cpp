/*
 * Sends the current binding to the desktop as a suggestion, then turns the portal's signals into
 * press edges and its answers into log lines, tray status and reach events. Each shortcut id has
 * its own press run, which drops key repeats before anything reaches the push-to-talk state. The
 * desktop's answer is stored in onBound, and reviewStatus and announce then work from that stored
 * trigger. The mutex guards the strings that reach and announce use from other threads; it is
 * released before callbacks, events and logging.
 */
#include "shell/ptt/desktop/desktop_ptt.h"

#include "common/diagnostics.h"
#include "shell/ptt/desktop/portal_triggers.h"

namespace kestrel::shell {
namespace {

// The mode as the tray's menu names it.
std::string talk_mode_label(TalkMode mode) {
  return mode == TalkMode::TapOrHold ? "tap or hold" : talk_mode_name(mode);
}

}  // namespace

DesktopPtt::DesktopPtt(DesktopPttOptions options) : options_(std::move(options)) {}

void DesktopPtt::bind(DesktopShortcuts& shortcuts, const std::optional<Shortcut>& toggleShortcut) {
  const auto binding = unpack_binding(options_.ptt->binding.load());
  std::string suggested;
  if (binding) {
    const auto symbol = options_.keymapSymbol && binding->kind == BindingKind::Key
                            ? options_.keymapSymbol(binding->code)
                            : std::nullopt;
    suggested = suggested_ptt_trigger(*binding, symbol);
  }
  {
    // Stored before the desktop is asked, because onBound compares its answer with this suggestion
    // to tell a lost key from one that was never suggested.
    std::lock_guard lock(mutex_);
    suggested_ = suggested;
  }
  std::vector<DesktopShortcut> wanted = {
      {kPttShortcutId, "Push to talk", suggested},
      {kToggleShortcutId, "Show or hide the radio",
       toggleShortcut ? portal_trigger(*toggleShortcut) : std::string()},
  };
  // The callbacks hold a bare `this`, so this object must outlive any call the shortcuts can still
  // make.
  shortcuts.bind(
      std::move(wanted),
      {
          .onActivated = [this](const std::string& id) { portalActivated(id); },
          .onDeactivated = [this](const std::string& id) { portalDeactivated(id); },
          .onBound =
              [this](const std::map<std::string, std::string>& triggers) { onBound(triggers); },
          .onUnavailable =
              [this](const std::string& reason) {
                diag("ptt", "desktop shortcuts unavailable", reason);
                unavailable_ = reason;
                reviewStatus();
              },
          .onClosed = [this] { portalClosed(); },
      });
}

void DesktopPtt::portalActivated(const std::string& id) {
  // Runs are kept per id, so holding one shortcut never makes the other's press look like a
  // repeat.
  const PortalPressRun::Step step = runs_[id].activated(options_.ptt->now_ms());
  if (id == kPttShortcutId) {
    // Both flags are set when the last release was lost: the old press has to end before the new
    // one starts.
    if (step.release) binding_up(*options_.ptt, PressSource::Portal);
    if (step.press) binding_down(*options_.ptt, PressSource::Portal);
  }
  // The toggle acts on its press alone: a release that never comes must not leave it held.
  if (id == kToggleShortcutId && step.press && options_.toggle) {
    options_.toggle(ShortcutState::Pressed, PressSource::Portal);
    options_.toggle(ShortcutState::Released, PressSource::Portal);
  }
}

void DesktopPtt::portalDeactivated(const std::string& id) {
  // The run is ended before the id is tested. With the tests swapped, the toggle's run would stay
  // held and a second press within a second would be dropped as a repeat.
  if (runs_[id].deactivated() && id == kPttShortcutId) {
    binding_up(*options_.ptt, PressSource::Portal);
  }
}

void DesktopPtt::portalClosed() {
  for (auto& [id, run] : runs_) {
    // As above, end() comes first so that the toggle's run is cleared too, though only
    // push-to-talk has a press to release.
    if (run.end() && id == kPttShortcutId) binding_up(*options_.ptt, PressSource::Portal);
  }
}

void DesktopPtt::onBound(const std::map<std::string, std::string>& triggers) {
  const auto text = [&triggers](const char* id) {
    auto found = triggers.find(id);
    return found == triggers.end() || found->second.empty() ? std::string() : found->second;
  };
  // An answer, even one without keys, means the desktop does keep shortcuts, so the earlier reason
  // no longer holds.
  unavailable_.clear();
  const std::string ptt = text(kPttShortcutId);
  const std::string toggle = text(kToggleShortcutId);
  // GNOME sends the same list twice (ShortcutsChanged, then its answer): said once.
  const std::string line = "desktop shortcuts: push-to-talk " + (ptt.empty() ? "none" : ptt) +
                           ", show/hide " + (toggle.empty() ? "none" : toggle);
  // True for the first answer as well, since the line is never empty and lastBoundLine_ starts out
  // so.
  const bool changed = line != lastBoundLine_;
  lastBoundLine_ = line;
  if (changed) diag("ptt", line);
  {
    std::lock_guard lock(mutex_);
    pttTrigger_ = ptt;
    // KDE accepts a key another application already holds, and then gives ours none: it
    // would never fire.
    keyLost_ = ptt.empty() && !suggested_.empty();
  }
  if (keyLost_ && changed) {
    diag("ptt",
         "the desktop gave push-to-talk no key (another application may hold the one "
         "suggested); choose one in the desktop's shortcut settings");
  }
  // Done for a repeated list too: unavailable_ may just have been cleared, and the tray would
  // otherwise keep showing the old reason.
  reviewStatus();
  announce();
}

void DesktopPtt::talkModeChanged() {
  reviewStatus();
}

// Works out the status afresh from the stored trigger, the talk mode and the two failure fields,
// so it can be called after any of them changes. The log speaks only on a change, while onStatus
// is called each time.
void DesktopPtt::reviewStatus() {
  std::string trigger;
  {
    std::lock_guard lock(mutex_);
    trigger = pttTrigger_;
  }
  // GNOME sends no Deactivated at all when a binding's modifier comes up before its key;
  // only the next press or the time-out would then end a held over. A key without
  // modifiers has no such order to get wrong.
  const TalkMode mode = options_.talkMode ? options_.talkMode() : TalkMode::Toggle;
  // "<Control>F13" in tap-or-hold mode is unsure; plain "F13", or any trigger in toggle mode, is
  // not. Without a talkMode callback toggle is assumed, so no warning is given.
  const bool releaseUnsure =
      !trigger.empty() && mode != TalkMode::Toggle && parse_desktop_trigger(trigger).modifiers;
  const std::string inMode = "in " + talk_mode_label(mode) + " mode";
  const std::string warning =
      releaseUnsure
          ? "desktop shortcut " + trigger + " has modifiers: a desktop may never report its " +
                "release when a modifier is let go before the key, and " + inMode +
                " the radio would stay on the air; give push-to-talk a key without modifiers " +
                "in the desktop's shortcut settings"
          : std::string();
  if (warning != lastReleaseWarning_) {
    // An empty warning is stored as well, so the same trouble is logged again if it returns. The
    // text names the mode, so a change of mode can also log it anew.
    lastReleaseWarning_ = warning;
    if (!warning.empty()) diag("ptt", warning);
  }
  if (!options_.onStatus) return;
  // One message at a time, the most basic trouble first: no shortcuts at all, then no key, then a
  // release that may be lost. The empty text at the end clears the tray.
  if (!unavailable_.empty()) {
    options_.onStatus("Push-to-talk shortcut unavailable: " + unavailable_ +
                      ". Use \"Set push-to-talk key…\" to ask again.");
  } else if (keyLost_) {
    options_.onStatus(
        "Push-to-talk got no key from the desktop: choose one in its shortcut "
        "settings");
  } else if (releaseUnsure) {
    options_.onStatus("Push-to-talk " + trigger + " has modifiers: letting go of a modifier " +
                      "first can leave the radio on the air " + inMode +
                      ". Give it a key without modifiers.");
  } else {
    options_.onStatus({});
  }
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
    // The reach and its line are taken under one lock, so both describe the same trigger, and two
    // threads announcing the same line log it once.
    reach = ptt_reach(binding, options_.x11HearsEveryWindow, pttTrigger_);
    line = ptt_reach_line(binding, reach, pttTrigger_);
    if (line == lastLine_)
      line.clear();
    else
      lastLine_ = line;
  }
  if (!line.empty()) diag("ptt", line);
  // Sent on every call, even when the log line has not changed.
  if (options_.events) (void)options_.events->emitEvent("ptt://reach", ptt_reach_name(reach));
}

void DesktopPtt::registerCommands(CommandTable& table) {
  table.add("get_ptt_reach",
            [this](const CommandArgs&) -> Result<Json> { return Json(ptt_reach_name(reach())); });
}

}  // namespace kestrel::shell
