// The LCD's wording: how reasons, phases, times, keypad entries, frequencies and menu values
// read on the screen. Each depends on its arguments alone; upper-casing is the display's job.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "panel/radio/tuned_channel.h"
#include "panel/ui/screen/screen_state.h"

namespace kestrel::panel {

// A main line and the foot under it.
struct MainAndFoot {
  std::string main;
  std::string foot;
  bool operator==(const MainAndFoot&) const = default;
};

// A line's wording with its shorter forms, best first: the LCD shows the first that fits its
// width, so the full wording stays wherever it fits.
struct Wording {
  std::string text;
  std::vector<std::string> shorter;
  bool operator==(const Wording&) const = default;
};

// What sits at the right of the LCD's top line.
enum class LcdFlagKind { None, Security, Emer };

struct LcdFlag {
  LcdFlagKind kind = LcdFlagKind::None;
  std::string text;  // "SECURE" or "NO ACCESS" after the lock icon; "EMER"
  bool operator==(const LcdFlag&) const = default;
};

std::string deniedText(std::string_view reason);
MainAndFoot linkingText(std::string_view phase);
MainAndFoot blockedText(std::string_view reason);
MainAndFoot updateText(std::string_view version, bool autoInstall);
// What the global key does in its talk mode, for the idle screen: "PRESS T TO TALK",
// "HOLD T TO TALK", "TAP/HOLD T TO TALK", each with shorter forms for long labels.
Wording talkHint(TalkMode mode, std::string_view label);
// How the key ends a transmission; none in "hold", where letting go of the key ends it.
std::optional<Wording> stopHint(TalkMode mode, std::string_view label);
// Seconds on the air as "m:ss"; negative (or not a number) reads "0:00".
std::string formatTxTime(double seconds);
// Seconds left before the time-out warning ends: none before 40 s, then 5 down to 0.
std::optional<int> totRemaining(double elapsedSeconds);
// Keypad digits as "ddd.ddd", missing places shown as "-".
std::string formatEntry(std::string_view digits);
std::string channelFreqText(const TunedChannel& channel);
LcdFlag securityFlag(const TunedChannel& channel);
LcdFlag emerFlag();
// The value cell of a menu row; empty for a row that is not one of MENU_ROWS.
std::string menuValue(const MenuRecord& menu, std::string_view row);
// The short key of a menu row ("VOL"); empty for an unknown row.
std::string_view menuKey(std::string_view row);

}  // namespace kestrel::panel
