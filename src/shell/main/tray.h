// The tray icon "overlay-tray" and its menu: the user's permanent handle on the overlay.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "common/result.h"
#include "shell/core/app_handle.h"

namespace kestrel::shell {

// Builds the tray once at start-up: the application's icon, the tooltip "Kestrel Radio"
// and the menu Show, Hide, Reset position, Quit. The caller keeps it for the life of the
// application and ends it before the application object goes.
Result<std::unique_ptr<QObject>> build_tray(const AppHandle& app, std::function<void()> quit);

}  // namespace kestrel::shell
