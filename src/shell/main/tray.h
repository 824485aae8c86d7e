// The tray icon and its menu: the user's permanent handle on the overlay.
#pragma once

#include "common/result.h"
#include "shell/main/app_handle.h"

namespace kestrel::shell {

// Builds the tray once at start-up; a failure ends start-up. The menu arrives with its own
// work; until then there is nothing to build.
Result<void> build_tray(const AppHandle& app);

}  // namespace kestrel::shell
