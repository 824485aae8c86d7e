// RadioPanel in a real window under the X server, without a shell, sound devices or a stored
// token: the user's first gesture reaches the radio, and nothing of the radio still listens to
// the window once the panel has gone.
#include "panel/ui/radio_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <memory>

#include "panel/ui/first_gesture_filter.h"
#include "panel/ui/panel_root.h"

namespace kestrel::panel {
namespace {

QApplication& app() {
  static int argc = 1;
  static char name[] = "radio_panel_test";
  static char* argv[] = {name, nullptr};
  static QApplication application(argc, argv);
  return application;
}

TEST(RadioPanel, TheFirstGestureReachesTheRadioAndNoListenerOutlivesIt) {
  app();
  QWidget window;
  auto* root = new PanelRoot(&window);
  window.show();
  auto panel = std::make_unique<RadioPanel>(*root, window);
  auto gestured = [&] {
    const auto* pairing = std::get_if<PairingScreen>(&panel->controller().view().screen);
    return pairing != nullptr && pairing->requested;
  };
  ASSERT_FALSE(gestured());
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
  QCoreApplication::sendEvent(root, &key);
  EXPECT_TRUE(gestured());

  panel.reset();
  EXPECT_TRUE(window.findChildren<FirstGestureFilter*>().isEmpty());
  // The pointer's first press would otherwise still be reported, to a radio that is gone.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(root, &press);
}

}  // namespace
}  // namespace kestrel::panel
