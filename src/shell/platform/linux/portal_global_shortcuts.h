// The desktop's GlobalShortcuts portal (org.freedesktop.portal.GlobalShortcuts, in
// xdg-desktop-portal 1.16 and later where the desktop's backend implements it).
#pragma once

#include <memory>
#include <string>

#include "shell/platform/desktop_shortcuts.h"

namespace kestrel::shell {

// On the session bus; `busAddress` names another bus (tests run a private one). `appId`
// is the application id of the desktop entry, which the portal's registry ties us to.
std::unique_ptr<DesktopShortcuts> make_portal_global_shortcuts(const std::string& appId,
                                                               const std::string& busAddress = {});

}  // namespace kestrel::shell
