// The global shortcut that shows and hides the overlay.
#pragma once

#include <string>

#include "common/result.h"
#include "shell/main/app_handle.h"

namespace kestrel::shell {

inline constexpr const char* kDefaultToggleAccelerator = "CommandOrControl+Shift+R";

// Registers `accelerator` as the toggle shortcut. The global-shortcut service arrives with
// its own work; until then registration succeeds without a grab.
Result<void> register_toggle_shortcut(const AppHandle& app, const std::string& accelerator);

}  // namespace kestrel::shell
