// The radio panel's root widget: everything the panel draws lives inside it. Transparent
// wherever the panel draws nothing, so the desktop shows through the overlay.
#pragma once

#include <QWidget>
#include <functional>

#include "panel/platform/qt_timers.h"
#include "panel/ui/qt_desktop_opener.h"
#include "panel/ui/shell_bridge.h"

namespace kestrel::panel {

class LcdScreen;

class PanelRoot : public QWidget {
  Q_OBJECT

 public:
  explicit PanelRoot(QWidget* parent = nullptr);

  // The LCD, already at its place on the radio; the controller hands it the screen state.
  LcdScreen* lcd() const { return lcd_; }

  // The panel's way to the shell. Without setShell the panel runs as if outside the shell.
  ShellBridge& shellBridge() { return shellBridge_; }
  void setShell(std::function<shell::CommandChannel*()> findShell) {
    findShell_ = std::move(findShell);
  }

 private:
  LcdScreen* lcd_;
  std::function<shell::CommandChannel*()> findShell_;
  QtTimers bridgeTimers_;
  ShellBridge shellBridge_{{
      .shell = [this] { return findShell_ ? findShell_() : nullptr; },
      .timers = &bridgeTimers_,
      .openWithPlatform = openWithDesktop,
  }};
};

}  // namespace kestrel::panel
