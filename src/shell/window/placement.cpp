#include "shell/window/placement.h"

#include <system_error>

#include "common/diagnostics.h"
#include "kestrel/build_config.h"
#include "shell/platform/user_files.h"
#include "shell/window/overlay_fit.h"
#include "shell/window/position_rules.h"
#include "shell/window/position_writer.h"
#include "shell/window/user_place.h"

namespace kestrel::shell {
namespace {

constexpr const char* kPositionFileName = "window-position.json";
constexpr const char* kOffDisplay =
    "saved position is off every attached display; falling back to bottom-right";

constexpr const char* kNotWhole =
    "saved position does not hold the whole radio on its display; falling back to bottom-right";

// The file holds about twenty bytes; anything far larger is not ours.
constexpr size_t kMaxPositionFileBytes = 64 * 1024;

}  // namespace

Result<std::shared_ptr<ShellWindow>> overlay_window(const AppHandle& app) {
  auto window = app.windows ? app.windows->find(kOverlayLabel) : nullptr;
  if (!window) return fail(std::string("overlay window '") + kOverlayLabel + "' not found");
  return window;
}

std::optional<std::filesystem::path> position_file(const AppHandle& app) {
  auto directory = app.configDirectory ? app.configDirectory() : std::nullopt;
  if (!directory) return std::nullopt;
  return *directory / build::kBundleId / kPositionFileName;
}

namespace {

// The process's one writer of the position file. Destroyed at exit, also on an exit that does
// not come through quit (the display gone), after writing what is still pending.
PositionWriter& position_writer() {
  static PositionWriter writer([](const std::filesystem::path& file, const std::string& bytes) {
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    // Written beside the old file and renamed over it, so a crash mid-write never leaves a
    // torn file that would cost the user their position at the next start.
    return replace_file_atomically(file, bytes);
  });
  return writer;
}

// The window's place as the file keeps it: its position and, when known, its display's name
// (the display is known on the UI thread only; elsewhere the position alone is read).
Result<SavedPlace> place_of(const ShellWindow& window) {
  auto position = window.outerPosition();
  if (!position) return fail(position.error());
  SavedPlace place{position.value(), {}};
  if (auto current = window.currentMonitor(); current && current.value()) {
    place.output = current.value()->name;
  }
  return place;
}

// Hands the window's place to the writer; false (with the reason) when there is nothing to
// save.
Result<void> submit_position(const AppHandle& app) {
  auto window = overlay_window(app);
  if (!window) return fail(window.error());
  auto shown = place_of(*window.value());
  if (!shown) return fail(shown.error());
  auto file = position_file(app);
  if (!file) return fail("no configuration directory");
  // Where the shell shows the radio for now (its place off every display) is not the user's.
  const SavedPlace place = app.place ? app.place->toSave(shown.value()) : shown.value();
  position_writer().submit(*file, format_saved_position(place));
  return {};
}

// Where bottom-right placement would put the window, or none (told) when it cannot tell.
std::optional<PhysicalPosition> bottom_right_of(ShellWindow& window) {
  std::optional<Monitor> monitor;
  if (auto current = window.currentMonitor(); current) monitor = current.value();
  if (!monitor) {
    if (auto primary = window.primaryMonitor(); primary) monitor = primary.value();
  }
  if (!monitor) {
    diag("window", "no monitor available; leaving the overlay where it spawned");
    return std::nullopt;
  }
  auto outer = window.outerSize();
  if (!outer) {
    diag("window", "outer_size failed", outer.error());
    return std::nullopt;
  }
  return bottom_right_position(*monitor, outer.value());
}

void move_to(ShellWindow& window, PhysicalPosition target, const std::string& monitor = {}) {
  if (auto placed = window.setPositionOn(target, monitor); !placed) {
    diag("window", "set_position(" + std::to_string(target.x) + ", " + std::to_string(target.y) +
                       ") failed: " + placed.error());
  }
}

// The display on which `place` shows the radio at `outer` size, or none.
const Monitor* display_showing(const std::vector<Monitor>& monitors, const SavedPlace& place,
                               PhysicalSize outer, RadioSize size) {
  const Monitor* monitor = monitor_holding(monitors, place, outer);
  if (!monitor || size == RadioSize::Full) return monitor;
  return lies_within_work_area(*monitor, place.position, outer) ? monitor : nullptr;
}

// The user's place does not show the radio: it shows bottom right meanwhile, a place that is
// not saved, and goes back when the user's place shows it again.
void show_bottom_right_instead(const AppHandle& app, ShellWindow& window) {
  auto target = bottom_right_of(window);
  if (!target) return;
  if (app.place) app.place->displaceTo(*target);
  move_to(window, *target);
}

}  // namespace

Result<void> save_position(const AppHandle& app) {
  if (auto submitted = submit_position(app); !submitted) return submitted;
  return position_writer().flush(std::chrono::seconds(2));
}

void save_position_soon(const AppHandle& app) {
  if (app.place) {
    auto window = overlay_window(app);
    if (!window) return;
    auto place = place_of(*window.value());
    // The report of a move the shell made to keep the radio visible: the file keeps the
    // user's place.
    if (place && !app.place->moveIsUsers(place.value())) return;
  }
  (void)submit_position(app);
}

void restore_position(const AppHandle& app, RadioSize size) {
  auto window = overlay_window(app);
  if (!window) return;
  auto file = position_file(app);
  if (!file) return place_bottom_right(app);
  // Whatever sits at the path (a directory, a FIFO, a huge or unreadable file) means the
  // first-run place, never a start-up that stops or hangs.
  auto text = read_small_regular_file(*file, kMaxPositionFileBytes);
  if (!text) return place_bottom_right(app);
  auto saved = parse_saved_position(*text);
  if (!saved) return place_bottom_right(app);
  // Kept even while no display holds it, for when one does again.
  if (app.place) app.place->choose(*saved);

  auto outer = window.value()->outerSize();
  auto monitors = window.value()->availableMonitors();
  if (!outer || !monitors || !monitor_holding(monitors.value(), *saved, outer.value())) {
    diag("window", kOffDisplay);
    return show_bottom_right_instead(app, *window.value());
  }
  const Monitor* monitor = display_showing(monitors.value(), *saved, outer.value(), size);
  if (!monitor) {
    diag("window", kNotWhole);
    return show_bottom_right_instead(app, *window.value());
  }
  // Kept with the display it shows on, which the window may not know yet as its move is
  // reported. Read on that display: on displays of mixed scales another one may hold the same
  // pixels.
  if (app.place && !monitor->name.empty()) app.place->choose({saved->position, monitor->name});
  if (auto placed = window.value()->setPositionOn(saved->position, monitor->name); !placed) {
    diag("window", "restoring saved position failed", placed.error());
    place_bottom_right(app);
  }
}

void keep_on_a_display(const AppHandle& app, RadioSize size) {
  auto window = overlay_window(app);
  if (!window) return;
  auto shown = place_of(*window.value());
  auto outer = window.value()->outerSize();
  auto monitors = window.value()->availableMonitors();
  // Without a display to go to (all gone for a moment mid-change) the window waits for the
  // change that brings one back.
  if (!shown || !outer || !monitors || monitors.value().empty()) return;
  // The user's place shows the radio again (the game restored the mode it changed, the work
  // area grew back): so is the radio there. Judged by the same rule as the move away, so the
  // two never undo each other.
  if (app.place && app.place->displaced()) {
    if (auto chosen = app.place->chosen()) {
      if (const Monitor* monitor =
              display_showing(monitors.value(), *chosen, outer.value(), size)) {
        diag("window", "the radio's saved place is on a display again; moving it back");
        app.place->choose(*chosen);
        return move_to(*window.value(), chosen->position, monitor->name);
      }
    }
  }
  if (display_showing(monitors.value(), shown.value(), outer.value(), size)) return;
  diag("window", size == RadioSize::Full
                     ? "the overlay is off every attached display after a change of displays; "
                       "moving it to the bottom-right"
                     : "the overlay no longer lies whole on its display after a change of "
                       "displays; moving it to the bottom-right");
  show_bottom_right_instead(app, *window.value());
}

void place_bottom_right(const AppHandle& app) {
  auto window = overlay_window(app);
  if (!window) return;
  if (auto target = bottom_right_of(*window.value())) move_to(*window.value(), *target);
}

void apply_overlay_setup(const AppHandle& app) {
  auto window = overlay_window(app);
  if (!window) return;
  if (auto onTop = window.value()->setAlwaysOnTop(true); !onTop) {
    diag("window", "set_always_on_top failed", onTop.error());
  }
  // The platform setup runs later on the main thread; the window is looked up again
  // there because it may be gone by then.
  bool queued = app.runOnMainThread && app.runOnMainThread([app] {
    auto target = overlay_window(app);
    if (!target || !app.applyNativeWindowSetup) return;
    if (auto setup = app.applyNativeWindowSetup(target.value()->nativeHandle()); !setup) {
      diag("window", "overlay window setup failed", setup.error());
    }
  });
  if (!queued) diag("window", "could not queue the overlay window setup", "event loop unavailable");
}

Result<void> set_overlay_visible(const AppHandle& app, bool visible) {
  auto window = overlay_window(app);
  if (!window) return fail(window.error());
  if (!visible) return window.value()->hide();
  if (auto shown = window.value()->show(); !shown) return shown;
  apply_overlay_setup(app);
  return {};
}

Result<void> toggle_overlay_visible(const AppHandle& app) {
  auto window = overlay_window(app);
  if (!window) return fail(window.error());
  auto visible = window.value()->isVisible();
  if (!visible) return fail(visible.error());
  return set_overlay_visible(app, !visible.value());
}

}  // namespace kestrel::shell
