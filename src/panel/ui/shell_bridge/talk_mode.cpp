/*
 * Converts talk modes to the shell's names and back, comparing names exactly and case-sensitively.
 */
#include "panel/ui/shell_bridge/talk_mode.h"

namespace kestrel::panel {

std::optional<TalkMode> talkModeFromName(std::string_view name) {
  if (name == "toggle") return TalkMode::Toggle;
  if (name == "hold") return TalkMode::Hold;
  if (name == "tap-or-hold") return TalkMode::TapOrHold;
  return std::nullopt;
}

std::string_view talkModeName(TalkMode mode) {
  switch (mode) {
    case TalkMode::Hold:
      return "hold";
    case TalkMode::TapOrHold:
      return "tap-or-hold";
    // Shares the final return, which also answers for a value outside the enumerators.
    case TalkMode::Toggle:
      break;
  }
  return "toggle";
}

}  // namespace kestrel::panel
