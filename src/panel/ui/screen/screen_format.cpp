#include "panel/ui/screen/screen_format.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kestrel::panel {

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

std::string talkHint(std::string_view label) {
  return "PRESS " + std::string(label) + " TO TALK";
}

std::string stopHint(std::string_view label) {
  return "PRESS " + std::string(label) + " TO STOP";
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
