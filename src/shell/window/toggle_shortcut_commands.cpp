/*
 * Lets the page set and read the toggle shortcut through two table commands, whose handlers each
 * hold a copy of the app handle.
 */
#include "shell/window/toggle_shortcut_commands.h"

#include "shell/window/toggle_shortcut.h"

namespace kestrel::shell {

void register_toggle_shortcut_commands(CommandTable& table, const AppHandle& app) {
  table.add("set_toggle_shortcut", [app](const CommandArgs& args) -> Result<Json> {
    auto accelerator = args.text("accelerator");
    if (!accelerator) return fail(accelerator.error());
    if (auto registered = register_toggle_shortcut(app, accelerator.value()); !registered) {
      return fail(registered.error());
    }
    // Echoes the accelerator as the page sent it, once registration has succeeded.
    return Json(accelerator.value());
  });

  table.add("get_toggle_shortcut", [app](const CommandArgs&) -> Result<Json> {
    // No shortcut object and no accelerator set both read as null; a failed lookup is an error.
    if (!app.toggleShortcut) return Json(nullptr);
    auto accelerator = app.toggleShortcut->accelerator();
    if (!accelerator) return fail(accelerator.error());
    return accelerator.value() ? Json(*accelerator.value()) : Json(nullptr);
  });
}

}  // namespace kestrel::shell
