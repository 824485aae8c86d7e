/*
 * Fills one command table by passing it through each module's registration, substituting
 * process-wide state where an option is null.
 */
#include "shell/main/shell_commands.h"

#include "shell/main/app_commands.h"
#include "shell/ptt/ptt_commands.h"
#include "shell/window/toggle_shortcut_commands.h"
#include "shell/window/window_commands.h"

namespace kestrel::shell {

void register_shell_commands(CommandTable& table, const AppHandle& app,
                             const ShellCommandsOptions& options) {
  register_app_commands(table, {.quit = options.quit, .opener = options.opener});
  // A null clickThrough is replaced here before any dereference, while clickSwitch travels on as a
  // pointer, null included.
  register_window_commands(table, app,
                           options.clickThrough ? *options.clickThrough : click_through_state(),
                           options.clickSwitch);
  register_ptt_commands(table, options.ptt ? *options.ptt : ptt_state(), options.pttBindingChanged);
  register_toggle_shortcut_commands(table, app);
}

}  // namespace kestrel::shell
