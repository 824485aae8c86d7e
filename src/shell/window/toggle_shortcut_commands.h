// The page's commands for the toggle shortcut: "set_toggle_shortcut" and
// "get_toggle_shortcut".
#pragma once

#include "shell/core/app_handle.h"
#include "shell/core/command_table.h"

namespace kestrel::shell {

void register_toggle_shortcut_commands(CommandTable& table, const AppHandle& app);

}  // namespace kestrel::shell
