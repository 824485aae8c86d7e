// The window's commands: "set_overlay_visible", "toggle_overlay_visible", "set_hit_rect"
// and "set_click_through".
#pragma once

#include "shell/main/app_handle.h"
#include "shell/main/command_table.h"
#include "shell/window/click_through/hit_rect.h"

namespace kestrel::shell {

void register_window_commands(CommandTable& table, const AppHandle& app,
                              ClickThroughState& clickThrough);

}  // namespace kestrel::shell
