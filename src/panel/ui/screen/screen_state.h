// ScreenState: the one thing the LCD shows, as the controller derives it. Thirteen kinds,
// each a record of its own fields; the JSON form carries the kind first, as "kind".
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "panel/radio/tuned_channel.h"
#include "seam/talk_mode.h"

namespace kestrel::panel {

// The LCD menu's rows, top to bottom, and the short key each row shows.
inline constexpr std::array<std::string_view, 4> MENU_ROWS = {"volume", "device", "ptt", "presets"};
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> MENU_KEYS = {{
    {"volume", "VOL"},
    {"device", "DEV"},
    {"ptt", "PTT"},
    {"presets", "PRE"},
}};

struct MenuRecord {
  int volumePct = 0;  // 0 to 100
  std::string device;
  std::string pttBind;
  std::string presetLabel;
  std::string selected = "volume";  // one of MENU_ROWS

  bool operator==(const MenuRecord&) const = default;
};

struct IdleScreen {
  static constexpr std::string_view kind = "idle";
  TunedChannel tuned;
  std::string callsign;
  std::string pttLabel;
  TalkMode talkMode = TalkMode::Toggle;  // of the global key, which the hint explains
  bool operator==(const IdleScreen&) const = default;
};

struct RxScreen {
  static constexpr std::string_view kind = "rx";
  TunedChannel tuned;
  std::string speaker;
  bool emergency = false;
  bool operator==(const RxScreen&) const = default;
};

struct TxScreen {
  static constexpr std::string_view kind = "tx";
  TunedChannel tuned;
  double elapsedSeconds = 0;
  bool emergency = false;
  std::string pttLabel;
  TalkMode talkMode = TalkMode::Toggle;
  bool operator==(const TxScreen&) const = default;
};

struct DeniedScreen {
  static constexpr std::string_view kind = "denied";
  TunedChannel tuned;
  std::string reason;
  bool operator==(const DeniedScreen&) const = default;
};

struct EntryScreen {
  static constexpr std::string_view kind = "entry";
  std::string digits;
  std::optional<std::string> error;
  bool operator==(const EntryScreen&) const = default;
};

struct MenuScreen {
  static constexpr std::string_view kind = "menu";
  MenuRecord menu;
  bool operator==(const MenuScreen&) const = default;
};

struct EmergencyScreen {
  static constexpr std::string_view kind = "emergency";
  TunedChannel tuned;
  bool cadNotified = false;
  std::string callsign;
  bool operator==(const EmergencyScreen&) const = default;
};

struct NoMicScreen {
  static constexpr std::string_view kind = "nomic";
  TunedChannel tuned;
  std::string callsign;
  bool operator==(const NoMicScreen&) const = default;
};

struct PairingScreen {
  static constexpr std::string_view kind = "pairing";
  std::optional<std::string> code;
  bool requested = false;
  bool operator==(const PairingScreen&) const = default;
};

struct LinkingScreen {
  static constexpr std::string_view kind = "linking";
  std::string phase = "connecting";  // "connecting" or "tuning"
  bool operator==(const LinkingScreen&) const = default;
};

struct BlockedScreen {
  static constexpr std::string_view kind = "blocked";
  std::string reason;  // "not_paired", "no_link" or "no_channel"
  bool operator==(const BlockedScreen&) const = default;
};

struct OfflineScreen {
  static constexpr std::string_view kind = "offline";
  std::optional<int64_t> lastFreqKhz;
  bool operator==(const OfflineScreen&) const = default;
};

struct UpdateScreen {
  static constexpr std::string_view kind = "update";
  std::string version;
  bool autoInstall = false;  // "auto" in the JSON form
  bool operator==(const UpdateScreen&) const = default;
};

using ScreenState = std::variant<IdleScreen, RxScreen, TxScreen, DeniedScreen, EntryScreen,
                                 MenuScreen, EmergencyScreen, NoMicScreen, PairingScreen,
                                 LinkingScreen, BlockedScreen, OfflineScreen, UpdateScreen>;

// The state's kind, "idle" to "update".
std::string_view screenKind(const ScreenState& state);

// {"kind": ..., then the kind's fields}; absent values are null.
nlohmann::ordered_json screenStateToJson(const ScreenState& state);

// The inverse, for states that arrive as JSON (test probes, recordings). A kind that is none
// of the thirteen is a programming error: throws std::logic_error
// "unhandled screen state: {json}". Missing fields take their defaults.
ScreenState screenStateFromJson(const nlohmann::json& json);

}  // namespace kestrel::panel
