// The talk modes of the global push-to-talk key and their names, which the shell keeps and
// the panel follows over the command channel: one vocabulary on both sides of the seam.
#pragma once

#include <optional>
#include <string_view>

namespace kestrel {

enum class TalkMode { Toggle, Hold, TapOrHold };

// "toggle", "hold", "tap-or-hold"; none for anything else.
inline std::optional<TalkMode> talk_mode_from_name(std::string_view name) {
  if (name == "toggle") return TalkMode::Toggle;
  if (name == "hold") return TalkMode::Hold;
  if (name == "tap-or-hold") return TalkMode::TapOrHold;
  return std::nullopt;
}

inline const char* talk_mode_name(TalkMode mode) {
  switch (mode) {
    case TalkMode::Hold:
      return "hold";
    case TalkMode::TapOrHold:
      return "tap-or-hold";
    case TalkMode::Toggle:
      break;
  }
  return "toggle";
}

}  // namespace kestrel
