// What a press and release on the overlay window ask of the keyboard: a click on the radio's
// body asks for it, a click on a control or a drag of the body does not, whether or not the
// window's position changed with the drag.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <string>
#include <vector>

#include "shell/window/overlay_widget.h"

namespace kestrel::shell {
namespace {

QApplication& app() {
  static int argc = 1;
  static char name[] = "overlay_press_test";
  static char* argv[] = {name, nullptr};
  static QApplication* application = new QApplication(argc, argv);
  return *application;
}

struct FocusRecorder : KeyboardFocus {
  void take(std::uintptr_t) override { ++takes; }
  void giveBack(std::uintptr_t) override {}
  bool holds(std::uintptr_t) override { return false; }
  int takes = 0;
};

// A layer surface's drag: the surface moves by its margins, the window's position stays.
struct StillMover : panel::WindowDragger {
  void startDrag(int, int) override {}
};

// A window with one control at its top left; the rest is the radio's body.
struct Overlay {
  Overlay() : widget(new QWidget) {
    auto* key = new QPushButton("PTT", widget);
    key->setGeometry(10, 10, 60, 30);
    drags.follow(&mover);
    window.setKeyboardFocus(&focus);
    window.setDragWatch(&drags);
    window.show();
  }

  // "click" or "drag" at a point: a press there, for a drag the first move starting it as the
  // faceplate starts it, then the release.
  void operate(const std::string& step, QPoint at) {
    QWindow* handle = window.windowHandle();
    QTest::mousePress(handle, Qt::LeftButton, {}, at);
    if (step == "drag") drags.startDrag(at.x(), at.y());
    QTest::mouseRelease(handle, Qt::LeftButton, {}, at);
  }

  QWidget* widget;
  OverlayWidget window{widget};
  FocusRecorder focus;
  StillMover mover;
  DragWatch drags;
};

TEST(OverlayPress, OnlyAClickOnTheBodyAsksForTheKeyboard) {
  app();
  struct Step {
    std::string kind;
    QPoint at;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    int takes;
  };
  const QPoint body(120, 300), control(30, 20);
  const Case cases[] = {
      {"a click on the body", {{"click", body}}, 1},
      {"a click on a control", {{"click", control}}, 0},
      {"a drag of the body that leaves the position as it was", {{"drag", body}}, 0},
      {"a click after a drag", {{"drag", body}, {"click", body}}, 1},
  };
  for (const Case& c : cases) {
    Overlay overlay;
    for (const Step& step : c.steps) overlay.operate(step.kind, step.at);
    EXPECT_EQ(overlay.focus.takes, c.takes) << c.what;
  }
}

}  // namespace
}  // namespace kestrel::shell
