// Where the overlay sits and whether it shows: lookup by label, the overlay setup,
// visibility, and the position persistence hooks used by start-up, move and quit.
#pragma once

#include "common/result.h"
#include "shell/main/app_handle.h"

namespace kestrel::shell {

// The window labelled "main", or "overlay window 'main' not found".
Result<ShellWindow*> overlay_window(const AppHandle& app);

// Always on top, then the platform window setup queued to the main thread.
void apply_overlay_setup(const AppHandle& app);

Result<void> set_overlay_visible(const AppHandle& app, bool visible);
Result<void> toggle_overlay_visible(const AppHandle& app);

// Position persistence. Placement from the saved file arrives with its own work; until
// then the window stays where the window system put it and nothing is saved.
Result<void> save_position(const AppHandle& app);
void restore_position(const AppHandle& app);
void save_position_throttled(const AppHandle& app);

}  // namespace kestrel::shell
