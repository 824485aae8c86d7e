// The radio panel's root widget: everything the panel draws lives inside it. Transparent
// wherever the panel draws nothing, so the desktop shows through the overlay.
#pragma once

#include <QWidget>
#include <functional>

#include "panel/platform/qt_timers.h"
#include "panel/ui/qt_desktop_opener.h"
#include "panel/ui/shell_bridge.h"

namespace kestrel::panel {

class PanelRoot : public QWidget {
  Q_OBJECT

 public:
  explicit PanelRoot(QWidget* parent = nullptr);

  // The panel's way to the shell. Without setShell the panel runs as if outside the shell.
  ShellBridge& shellBridge() { return shellBridge_; }
  void setShell(std::function<shell::CommandChannel*()> findShell) {
    findShell_ = std::move(findShell);
  }

 private:
  std::function<shell::CommandChannel*()> findShell_;
  QtTimers bridgeTimers_;
  ShellBridge shellBridge_{{
      .shell = [this] { return findShell_ ? findShell_() : nullptr; },
      .timers = &bridgeTimers_,
      .openWithPlatform = openWithDesktop,
  }};
};

}  // namespace kestrel::panel
