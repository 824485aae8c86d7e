#include "panel/ui/screen/screen_format.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>

namespace kestrel::panel {
namespace {

// A label that names its key in brackets reads as that name: "` (TILDE)/X11" gives
// "TILDE/X11". Every other label is short already and stays as it is.
std::string keyName(std::string_view label) {
  const size_t open = label.find(" (");
  const size_t close = label.find(')', open);
  if (open == std::string_view::npos || close == std::string_view::npos) return std::string(label);
  std::string name(label.substr(open + 2, close - open - 2));
  return name.append(label.substr(close + 1));
}

// Each pattern with the label, then with the key's name, best first and without repeats;
// "{}" marks where the label goes.
Wording wordings(std::initializer_list<std::string_view> patterns, std::string_view label) {
  const std::string names[] = {std::string(label), keyName(label)};
  std::vector<std::string> forms;
  for (const std::string_view pattern : patterns) {
    for (const std::string& name : names) {
      std::string form(pattern);
      if (const size_t at = form.find("{}"); at != std::string::npos) form.replace(at, 2, name);
      if (std::find(forms.begin(), forms.end(), form) == forms.end()) forms.push_back(form);
    }
  }
  return {forms.front(), std::vector<std::string>(forms.begin() + 1, forms.end())};
}

}  // namespace

std::string deniedText(std::string_view reason) {
  if (reason == "busy") return "BUSY";
  if (reason == "no_access") return "NO ACCESS";
  return std::string(reason);
}

MainAndFoot linkingText(std::string_view phase) {
  if (phase == "connecting") return {"CONNECTING", "STANDBY"};
  if (phase == "tuning") return {"TUNING", "STANDBY"};
  return {std::string(phase), ""};
}

MainAndFoot blockedText(std::string_view reason) {
  if (reason == "not_paired") return {"NO LINK", "PAIR FIRST"};
  if (reason == "no_link") return {"NO LINK", "RECONNECTING"};
  if (reason == "no_channel") return {"NO CHAN", "TUNING"};
  return {std::string(reason), ""};
}

MainAndFoot updateText(std::string_view version, bool autoInstall) {
  if (autoInstall) return {"UPDATING", "INSTALLING " + std::string(version)};
  std::string text = "v";
  text.append(version).append(" - REINSTALL");
  return {"UPDATE", text};
}

Wording talkHint(TalkMode mode, std::string_view label) {
  switch (mode) {
    case TalkMode::Hold:
      return wordings({"HOLD {} TO TALK", "HOLD {}"}, label);
    case TalkMode::TapOrHold:
      return wordings({"TAP/HOLD {} TO TALK", "TAP/HOLD {}"}, label);
    case TalkMode::Toggle:
      break;
  }
  return wordings({"PRESS {} TO TALK", "{} TO TALK"}, label);
}

std::optional<Wording> stopHint(TalkMode mode, std::string_view label) {
  switch (mode) {
    case TalkMode::Hold:
      return std::nullopt;
    case TalkMode::TapOrHold:
      // A tap ends a latched over, letting go ends a held one.
      return wordings({"TAP {} OR RELEASE", "TAP OR RELEASE"}, label);
    case TalkMode::Toggle:
      break;
  }
  return wordings({"PRESS {} TO STOP", "{} TO STOP"}, label);
}

std::string formatTxTime(double seconds) {
  // NaN fails every comparison, so it lands on 0 with the negatives; the cap keeps an
  // absurd value (or infinity) from overflowing the integer.
  const int64_t s = seconds > 0 ? static_cast<int64_t>(std::floor(std::min(seconds, 1e15))) : 0;
  std::string secs = std::to_string(s % 60);
  if (secs.size() < 2) secs.insert(0, 1, '0');
  return std::to_string(s / 60) + ":" + secs;
}

std::optional<int> totRemaining(double elapsedSeconds) {
  if (!(elapsedSeconds >= 40)) return std::nullopt;
  return static_cast<int>(std::max(0.0, 45 - std::floor(elapsedSeconds)));
}

std::string formatEntry(std::string_view digits) {
  std::string six(digits.substr(0, 6));
  six.resize(6, '-');
  return six.substr(0, 3) + "." + six.substr(3);
}

std::string channelFreqText(const TunedChannel& channel) {
  return channel.freq.empty() ? formatFrequency(channel.freq_khz) : channel.freq;
}

LcdFlag securityFlag(const TunedChannel& channel) {
  if (!channel.secure) return {};
  return {LcdFlagKind::Security, channel.authorized ? "SECURE" : "NO ACCESS"};
}

LcdFlag emerFlag() {
  return {LcdFlagKind::Emer, "EMER"};
}

std::string menuValue(const MenuRecord& menu, std::string_view row) {
  if (row == "volume") return std::to_string(menu.volumePct);
  if (row == "device") return menu.device;
  if (row == "ptt") return menu.pttBind;
  if (row == "presets") return menu.presetLabel;
  return {};
}

std::string_view menuKey(std::string_view row) {
  for (const auto& [name, key] : MENU_KEYS) {
    if (name == row) return key;
  }
  return {};
}

}  // namespace kestrel::panel
