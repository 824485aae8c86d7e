// Where the overlay sits and whether it shows: lookup by label, the saved position and its
// file, bottom-right placement, the overlay setup, and showing, hiding and toggling.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "common/result.h"
#include "shell/core/app_handle.h"

namespace kestrel::shell {

// The window labelled "main", or "overlay window 'main' not found".
Result<std::shared_ptr<ShellWindow>> overlay_window(const AppHandle& app);

// <config directory>/<bundle id>/window-position.json, or none without a config directory.
std::optional<std::filesystem::path> position_file(const AppHandle& app);

// Writes the window's outer position to the position file and waits (up to 2 s) until it is
// written, for quit and the orderly end of the process. Callers ignore the error.
Result<void> save_position(const AppHandle& app);
// The save for a move event: handed to the process's position writer, which writes at most
// once per 500 ms during a drag and always writes the last position. Never waits for the disk.
// A move the shell made to keep the radio on a display is not saved.
void save_position_soon(const AppHandle& app);

// How much of the window a place must show. At full size the part the user grabs (the probe
// point on a display) is enough, as it always was; drawn smaller to fit a short work area,
// the radio is there so that every control shows, and a place must hold the whole window.
enum class RadioSize { Full, Reduced };

// Start-up placement: the saved place when it shows the radio (on the display it was saved
// on, when that one is attached), else bottom right for now (the saved place is kept, and
// comes back with its display).
void restore_position(const AppHandle& app, RadioSize size = RadioSize::Full);
// 12 points in from the bottom-right corner of the work area of the window's display.
void place_bottom_right(const AppHandle& app);
// After a display was added, removed, resized or rescaled, and the window fitted to it: the
// window goes back to the user's place when it was shown elsewhere and the user's place
// shows the radio again; else it stays where it is while its place shows the radio, and goes
// bottom right (shown, not saved) otherwise. No window manager moves the overlay (it
// bypasses them), so without this it could sit off every display, or half off a short one.
void keep_on_a_display(const AppHandle& app, RadioSize size = RadioSize::Full);

// Always on top, then the platform window setup queued to the main thread.
void apply_overlay_setup(const AppHandle& app);

Result<void> set_overlay_visible(const AppHandle& app, bool visible);
Result<void> toggle_overlay_visible(const AppHandle& app);

}  // namespace kestrel::shell
