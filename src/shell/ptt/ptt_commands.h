// The PTT commands: the catalog, the binding, the on/off switch, capture mode and the
// label of the fixed show/hide key. Each step is one atomic operation on the state.
#pragma once

#include <functional>

#include "shell/core/command_table.h"
#include "shell/ptt/ptt_state.h"
#include "shell/ptt/talk_mode.h"

namespace kestrel::shell {

// `bindingChanged` runs after each "set_ptt_binding" that stored a binding.
void register_ptt_commands(CommandTable& table, PttState& state = ptt_state(),
                           std::function<void()> bindingChanged = {});

// "get_talk_mode": the mode's name. The tray and the session bus choose it.
void register_talk_mode_commands(CommandTable& table, TalkModeSetting& setting);

}  // namespace kestrel::shell
