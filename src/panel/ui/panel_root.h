// The radio panel's root widget: everything the panel draws lives inside it. Transparent
// wherever the panel draws nothing, so the desktop shows through the overlay.
#pragma once

#include <QPainterPath>
#include <QWidget>
#include <functional>
#include <optional>

#include "panel/platform/qt/qt_timers.h"
#include "panel/ui/faceplate/hit_rect_report.h"
#include "panel/ui/shell_bridge/qt_desktop_opener.h"
#include "panel/ui/shell_bridge/shell_bridge.h"
#include "seam/window_dragger.h"

namespace kestrel::panel {

class LcdScreen;
class RadioView;
class ScaledStage;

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

  // Draws the whole radio at `scale` (at most 1) of its size, for a window made that much
  // smaller: the drawing, its input, the outline and the hit rect all follow.
  void setRadioScale(double scale);
  double radioScale() const { return scale_; }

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
  void placeRadio();
  void sendHitRect();

  RadioView* view_ = nullptr;
  double scale_ = 1.0;
  // Only while the radio is drawn smaller than full size.
  ScaledStage* stage_ = nullptr;
  // The last hit rect the radio reported, at full size; scaled on its way to the shell.
  std::optional<HitRect> radioHitRect_;
  std::function<shell::CommandChannel*()> findShell_;
  QtTimers bridgeTimers_;
  ShellBridge shellBridge_{{
      .shell = [this] { return findShell_ ? findShell_() : nullptr; },
      .timers = &bridgeTimers_,
      .openWithPlatform = openWithDesktop,
  }};
};

}  // namespace kestrel::panel
