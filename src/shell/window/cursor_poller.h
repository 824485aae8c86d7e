// The "overlay-cursor" thread: compares the cursor with the hit rect and lets the window
// take the mouse only over the radio.
#pragma once

#include "shell/main/app_handle.h"
#include "shell/platform/named_thread.h"

namespace kestrel::shell {

// Starts "overlay-cursor"; the process ends with "failed to spawn overlay-cursor thread"
// when it cannot.
void start_overlay_cursor(const ThreadSpawner& spawner, const AppHandle& app);

}  // namespace kestrel::shell
