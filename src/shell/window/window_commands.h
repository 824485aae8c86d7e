// The window's commands: "set_overlay_visible", "toggle_overlay_visible", "set_hit_rect"
// and "set_click_through".
#pragma once

#include "shell/core/app_handle.h"
#include "shell/core/command_table.h"
#include "shell/window/click_through_switch.h"
#include "shell/window/hit_rect.h"

namespace kestrel::shell {

// `clickSwitch` carries the hit rect and "set_click_through" to the window; none: the
// cursor poll's (the whole window switched, the store read by "overlay-cursor").
void register_window_commands(CommandTable& table, const AppHandle& app,
                              ClickThroughState& clickThrough,
                              ClickThroughSwitch* clickSwitch = nullptr);

}  // namespace kestrel::shell
