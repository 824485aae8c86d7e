// What the tray menu's items do, by item identifier: "show", "hide", "reset", "quit".
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/core/app_handle.h"

namespace kestrel::shell {

struct TrayMenuItem {
  const char* id;
  const char* text;  // nullptr for a separator
};

// Top to bottom.
const std::vector<TrayMenuItem>& tray_menu_items();

// Runs the action of the item `id`; an unknown identifier does nothing. Failures are
// written to standard error and leave the tray working.
void handle_tray_menu_event(const AppHandle& app, const std::string& id,
                            const std::function<void()>& quit);

}  // namespace kestrel::shell
