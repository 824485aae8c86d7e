// The tray icon "overlay-tray" and its menu: the user's permanent handle on the overlay.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "common/result.h"
#include "shell/core/app_handle.h"
#include "shell/ptt/talk_mode.h"

namespace kestrel::shell {

// The push-to-talk submenu's wiring; without a setting the submenu is left out.
struct TrayPtt {
  TalkModeSetting* talkMode = nullptr;
  // "Set push-to-talk key…": asks the desktop for the shortcut again; none: no such item.
  std::function<void()> setKey;
};

// Builds the tray once at start-up: the application's icon, the tooltip "Kestrel Radio"
// and the menu Show, Hide, Reset position, the "Push-to-talk" submenu, Quit. The caller
// keeps it for the life of the application and ends it before the application object goes.
Result<std::unique_ptr<QObject>> build_tray(const AppHandle& app, std::function<void()> quit,
                                            TrayPtt ptt = {});

// A problem the user should see on the tray icon's tooltip, below the product's name;
// empty clears it. Main thread.
void set_tray_status(QObject* tray, const std::string& status);

}  // namespace kestrel::shell
