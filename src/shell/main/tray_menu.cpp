/*
 * Holds the tray menu's entries and carries out a chosen one by its id. The tray builds its
 * actions from the list and hands the id back when one is triggered, so each new id needs a branch
 * here; an unknown id does nothing.
 */
#include "shell/main/tray_menu.h"

#include <filesystem>
#include <system_error>

#include "common/diagnostics.h"
#include "shell/window/placement.h"
#include "shell/window/user_place.h"

namespace kestrel::shell {

const std::vector<TrayMenuItem>& tray_menu_items() {
  // A null text makes a separator, and the tray inserts its push-to-talk submenu there: a second
  // such entry would add that submenu twice.
  static const std::vector<TrayMenuItem> items = {
      {"show", "Show"}, {"hide", "Hide"}, {"reset", "Reset position"},
      {"", nullptr},    {"quit", "Quit"},
  };
  return items;
}

void handle_tray_menu_event(const AppHandle& app, const std::string& id,
                            const std::function<void()>& quit) {
  if (id == "show") {
    if (auto shown = set_overlay_visible(app, true); !shown) {
      diag("tray", "show failed", shown.error());
    }
  } else if (id == "hide") {
    if (auto hidden = set_overlay_visible(app, false); !hidden) {
      diag("tray", "hide failed", hidden.error());
    }
  } else if (id == "reset") {
    if (auto file = position_file(app)) {
      std::error_code ignored;  // a missing file is what reset wants anyway
      std::filesystem::remove(*file, ignored);
    }
    // The bottom-right place that follows is the user's own, saved with its move.
    if (app.place) app.place->forget();
    place_bottom_right(app);
    apply_overlay_setup(app);
    // Reset also brings back a hidden overlay.
    if (auto shown = set_overlay_visible(app, true); !shown) {
      diag("tray", "show after reset failed", shown.error());
    }
  } else if (id == "quit") {
    if (quit) quit();
  }
}

}  // namespace kestrel::shell
