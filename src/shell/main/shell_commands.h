// The shell's whole command table, registered by each module in turn: what the running
// program offers the panel.
#pragma once

#include <functional>

#include "shell/core/app_handle.h"
#include "shell/core/command_table.h"
#include "shell/platform/url_opener.h"
#include "shell/ptt/ptt_state.h"
#include "shell/window/click_through_switch.h"
#include "shell/window/hit_rect.h"

namespace kestrel::shell {

struct ShellCommandsOptions {
  std::function<void()> quit = [] {};
  UrlOpener* opener = nullptr;
  PttState* ptt = nullptr;                    // none: the process's instance
  ClickThroughState* clickThrough = nullptr;  // none: the process's instance
  ClickThroughSwitch* clickSwitch = nullptr;  // none: the cursor poll's
  std::function<void()> pttBindingChanged;    // after "set_ptt_binding" stored one
};

void register_shell_commands(CommandTable& table, const AppHandle& app,
                             const ShellCommandsOptions& options);

}  // namespace kestrel::shell
