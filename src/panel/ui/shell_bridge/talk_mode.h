// The talk modes of the shell's global push-to-talk key, as the shell names them.
#pragma once

#include <optional>
#include <string_view>

namespace kestrel::panel {

enum class TalkMode { Toggle, Hold, TapOrHold };

// "toggle", "hold", "tap-or-hold"; none for anything else.
std::optional<TalkMode> talkModeFromName(std::string_view name);
std::string_view talkModeName(TalkMode mode);

}  // namespace kestrel::panel
