// The radio panel's root widget: everything the panel draws lives inside it. Transparent
// wherever the panel draws nothing, so the desktop shows through the overlay.
#pragma once

#include <QPainterPath>
#include <QWidget>
#include <functional>

#include "panel/platform/qt/qt_timers.h"
#include "panel/ui/shell_bridge/qt_desktop_opener.h"
#include "panel/ui/shell_bridge/shell_bridge.h"
#include "seam/window_dragger.h"

namespace kestrel::panel {

class LcdScreen;
class RadioView;

class PanelRoot : public QWidget {
  Q_OBJECT

 public:
  // `dragger` moves the window when the radio's body is dragged; none: the panel's own.
  explicit PanelRoot(QWidget* parent = nullptr, WindowDragger* dragger = nullptr);
  // The radio goes before the bridge its controls report through.
  ~PanelRoot() override;

  // The radio the user sees and operates; the controller draws it and takes its input.
  RadioView* view() const { return view_; }
  // The LCD, already at its place on the radio.
  LcdScreen* lcd() const;
  // The radio's outline where it is now, in the panel's coordinates; empty while the radio
  // is not shown.
  QPainterPath radioOutline() const;

  // The panel's way to the shell. Without setShell the panel runs as if outside the shell.
  ShellBridge& shellBridge() { return shellBridge_; }
  void setShell(std::function<shell::CommandChannel*()> findShell) {
    findShell_ = std::move(findShell);
  }

 Q_SIGNALS:
  void radioOutlineChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  RadioView* view_ = nullptr;
  std::function<shell::CommandChannel*()> findShell_;
  QtTimers bridgeTimers_;
  ShellBridge shellBridge_{{
      .shell = [this] { return findShell_ ? findShell_() : nullptr; },
      .timers = &bridgeTimers_,
      .openWithPlatform = openWithDesktop,
  }};
};

}  // namespace kestrel::panel
