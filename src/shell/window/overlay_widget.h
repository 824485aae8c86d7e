// The overlay window: a transparent, undecorated, always-on-top top-level widget of
// 240 x 620 logical points (less on a work area too short for that) that hosts the radio
// panel and reports its window events.
#pragma once

#include <QWidget>
#include <functional>

#include "shell/core/shell_window.h"
#include "shell/platform/keyboard_focus.h"
#include "shell/window/drag_watch.h"
#include "shell/window/overlay_fit.h"

namespace kestrel::shell {

class OverlayWidget : public QWidget {
  Q_OBJECT

 public:
  explicit OverlayWidget(QWidget* panel);

  // Called for every window event; returns true to prevent the window system's action.
  std::function<bool(WindowEventKind)> onWindowEvent;

  // Where the window takes and gives back the keyboard focus; none: it never takes it.
  void setKeyboardFocus(KeyboardFocus* focus) { focus_ = focus; }
  // The drags of the radio inside; a press that begins one is no click on the radio.
  void setDragWatch(const DragWatch* drags) { drags_ = drags; }
  // Gives the window the fit's size; the panel is told the scale through `onFitChanged`.
  void fitTo(const OverlayFit& fit);
  const OverlayFit& fit() const { return fit_; }
  std::function<void(const OverlayFit&)> onFitChanged;
  // Hands the keyboard focus back to the window the user came from, if the radio holds it.
  void giveFocusBack();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool report(WindowEventKind kind) { return onWindowEvent && onWindowEvent(kind); }
  bool onControl(QPointF windowPoint) const;
  void followPress(QEvent* event);

  OverlayFit fit_;
  KeyboardFocus* focus_ = nullptr;
  const DragWatch* drags_ = nullptr;
  bool pressOnControl_ = false;
  unsigned dragsAtPress_ = 0;
};

}  // namespace kestrel::shell
