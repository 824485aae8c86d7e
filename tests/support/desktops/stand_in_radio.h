// The shell's overlay window as the desktop tests put it on screen: the window with its
// keyboard focus and its click-through by input shape, built in the order the shell builds
// them, around a stand-in panel that draws the radio at its hit rect, holds one control,
// counts presses on each, and drags the window the way the faceplate does. Needs the
// QApplication on the xcb platform first.
#pragma once

#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <memory>

#include "shell/platform/input_shape.h"
#include "shell/platform/keyboard_focus.h"
#include "shell/window/overlay_widget.h"
#include "shell/window/shaped_click_through.h"

namespace kestrel::testing {

inline const QRect kStandInRadio{20, 40, 200, 500};    // in window points
inline const QRect kStandInControl{120, 440, 60, 40};  // a key on it
inline const QColor kStandInRadioColour{200, 30, 30};

// A control: takes the focus when clicked, as the faceplate's controls do.
class StandInControl : public QWidget {
 public:
  explicit StandInControl(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(kStandInControl);
  }
  int presses = 0;

 protected:
  void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// Drags the window by moving it itself, as a faceplate must for a window the window manager
// does not manage.
class StandInPanel : public QWidget {
 public:
  int presses = 0;
  StandInControl* control = new StandInControl(this);

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(kStandInRadio, kStandInRadioColour);
  }
  void mousePressEvent(QMouseEvent* event) override {
    ++presses;
    grab_ = event->globalPosition().toPoint() - window()->pos();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (event->buttons() & Qt::LeftButton)
      window()->move(event->globalPosition().toPoint() - grab_);
  }

 private:
  QPoint grab_;
};

struct StandInOverlay {
  StandInOverlay() {
    overlay.setKeyboardFocus(focus.get());
    overlay.winId();
    if (shape) {
      clickThrough = std::make_unique<shell::ShapedClickThrough>(
          overlay, shell::click_through_state(), *shape);
    }
  }

  // Members in the order they must go: the window before the facilities it uses.
  // Under a Wayland compositor (the GNOME test) its X server is XWayland, as the program's
  // start-up would find.
  const bool waylandSession = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  std::unique_ptr<shell::KeyboardFocus> focus = shell::make_keyboard_focus(waylandSession);
  std::unique_ptr<shell::InputShape> shape =
      shell::make_input_shape(waylandSession);  // none without SHAPE
  StandInPanel* panel = new StandInPanel;       // the overlay's
  shell::OverlayWidget overlay{panel};
  std::unique_ptr<shell::ShapedClickThrough> clickThrough;  // with the shape
};

}  // namespace kestrel::testing
