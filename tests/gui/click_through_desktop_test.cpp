// Click-through by hit rect on a real X server with openbox: the shell's overlay window, its
// input shape worked out from the hit rect and its keyboard focus, with a stand-in panel
// that draws the radio at its hit rect, holds one control, and drags the window the way the
// faceplate does. Clicks from xdotool must reach the radio inside its outline and the window
// beneath everywhere else, and only a click that asks for the keyboard may take it from the
// window beneath, which gets it back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QMetaObject>
#include <QTemporaryDir>
#include <QThread>
#include <QWindow>
#include <cstdlib>

#include "shell/main/window_events.h"
#include "shell/platform/overlay_window_setup.h"
#include "shell/window/placement.h"
#include "shell/window/qt_shell_window.h"
#include "support/desktops/stand_in_radio.h"
#include "support/desktops/x_session.h"
#include "support/program/qt_wait.h"
// Xlib last.
#include "support/desktops/x_probe.h"

namespace kestrel::shell {
namespace {

using kestrel::testing::StandInOverlay;
using kestrel::testing::XProbe;
using kestrel::testing::XSession;

const QRect kControl = kestrel::testing::kStandInControl;

class ClickThroughDesktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    session = new XSession({});
    ASSERT_TRUE(session->ok());
    {
      // openbox announces itself before it has finished taking over the screen; a window
      // mapped in between is never managed.
      XProbe probe(session->display());
      for (int i = 0; i < 100 && !probe.windowManagerReady(); ++i) QThread::msleep(50);
      QThread::msleep(500);
    }
    qputenv("DISPLAY", QByteArray::fromStdString(session->display()));
    static int argc = 3;
    static char name[] = "click-through-test", option[] = "-platform", platform[] = "xcb";
    static char* argv[] = {name, option, platform, nullptr};
    new QApplication(argc, argv);
    // One overlay for the suite, ended with it.
    config = new QTemporaryDir;
    radio = new StandInOverlay;
    overlay = &radio->overlay;
    panel = radio->panel;
    windows = new WindowRegistry;
    app = new AppHandle{
        .windows = windows,
        .runOnMainThread =
            [](std::function<void()> task) {
              return QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection);
            },
        .exit = {},
        .applyNativeWindowSetup = apply_native_window_setup,
        .events = {},
        .configDirectory = []() -> std::optional<std::filesystem::path> {
          return config->path().toStdString();
        },
    };
    overlay->onWindowEvent = [](WindowEventKind kind) {
      return handle_window_event(*app, kOverlayLabel, kind);
    };
    windows->add(std::make_shared<QtShellWindow>(kOverlayLabel, overlay));
    ASSERT_NE(radio->clickThrough, nullptr) << "the X server has no input shapes";
    clickThrough = radio->clickThrough.get();
  }
  static void TearDownTestSuite() {
    windows->remove(kOverlayLabel);
    delete radio;
    delete qApp;  // before its display goes
    delete session;
  }

  void SetUp() override {
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE(kestrel::testing::waitFor([&] { return x.windowManagerReady(); }, 10000));
    // The window beneath: a plain managed window over the whole screen.
    beneath = XCreateSimpleWindow(x.get(), x.root(), 0, 0, 1920, 1080, 0, 0, 0x2040a0);
    XSelectInput(x.get(), beneath, ButtonPressMask);
    XMapWindow(x.get(), beneath);
    XSync(x.get(), False);
    ASSERT_TRUE(kestrel::testing::waitFor([&] { return x.viewable(beneath); }, 5000));

    panel->presses = 0;
    panel->control->presses = 0;
    sendHitRect({20, 40, 200, 500});
    ASSERT_TRUE(overlay_window(*app).value()->setPosition({600, 200}));
    ASSERT_TRUE(set_overlay_visible(*app, true));
    ASSERT_TRUE(kestrel::testing::waitFor(
        [&] { return x.viewable(radioWindow()) && x.position(radioWindow()).first == 600; }, 5000));
  }
  void TearDown() override {
    XDestroyWindow(x.get(), beneath);
    XSync(x.get(), False);
  }

  Window radioWindow() { return static_cast<Window>(overlay->winId()); }

  // As "set_hit_rect" does.
  void sendHitRect(const HitRect& rect) {
    ASSERT_TRUE(set_hit_rect(click_through_state(), rect));
    clickThrough->hitRectChanged();
    kestrel::testing::runLoopFor(50);
  }
  // The window beneath takes the keyboard, as a game the user plays.
  void focusBeneath() {
    ASSERT_TRUE(session->run("xdotool", {"windowactivate", "--sync", QString::number(beneath)}));
    ASSERT_TRUE(kestrel::testing::waitFor([&] { return x.focus() == beneath; }, 5000));
  }

  // Moves the pointer, rests a moment, clicks, and lets both sides take the click.
  void clickAt(int atX, int atY) {
    ASSERT_TRUE(session->run("xdotool", {"mousemove", QString::number(atX), QString::number(atY)}));
    kestrel::testing::runLoopFor(150);
    ASSERT_TRUE(session->run("xdotool", {"click", "1"}));
    kestrel::testing::runLoopFor(150);
  }
  int beneathPresses() {
    XSync(x.get(), False);
    int presses = 0;
    XEvent event;
    while (XCheckTypedWindowEvent(x.get(), beneath, ButtonPress, &event)) ++presses;
    return presses;
  }

  static inline XSession* session = nullptr;
  static inline QTemporaryDir* config = nullptr;
  static inline StandInOverlay* radio = nullptr;
  static inline kestrel::testing::StandInPanel* panel = nullptr;
  static inline OverlayWidget* overlay = nullptr;
  static inline ShapedClickThrough* clickThrough = nullptr;
  static inline WindowRegistry* windows = nullptr;
  static inline AppHandle* app = nullptr;
  XProbe x{session->display()};
  Window beneath = None;
};

TEST_F(ClickThroughDesktop, ClicksReachTheRadioInsideItsOutlineAndTheWindowBeneathElsewhere) {
  ASSERT_TRUE(
      kestrel::testing::waitFor([&] { return x.pixel(600 + 100, 200 + 300) == 0xc81e1eu; }, 5000))
      << "the radio does not show";
  clickAt(600 + 100, 200 + 300);  // on the radio
  EXPECT_EQ(panel->presses, 1);
  EXPECT_EQ(beneathPresses(), 0);

  clickAt(600 + 230, 200 + 20);  // in the window, outside the outline
  EXPECT_EQ(panel->presses, 1);
  EXPECT_EQ(beneathPresses(), 1);

  clickAt(600 + 219, 200 + 539);  // the outline's last pixel is still the radio
  EXPECT_EQ(panel->presses, 2);
  EXPECT_EQ(beneathPresses(), 0);

  clickAt(600 + 20, 200 + 40);  // and its first
  EXPECT_EQ(panel->presses, 3);
  EXPECT_EQ(beneathPresses(), 0);
  clickAt(600 + 220, 200 + 300);  // one past its right edge is not
  EXPECT_EQ(panel->presses, 3);
  EXPECT_EQ(beneathPresses(), 1);

  // Slid out of the window, the radio takes nothing; back, it takes its clicks again.
  sendHitRect({20, 620, 200, 500});
  clickAt(600 + 100, 200 + 300);
  EXPECT_EQ(panel->presses, 3);
  EXPECT_EQ(beneathPresses(), 1);
  sendHitRect({20, 40, 200, 500});
  clickAt(600 + 100, 200 + 300);
  EXPECT_EQ(panel->presses, 4);

  // Hidden, the window lets every click through, even where the radio was; shown again, the
  // radio takes them.
  ASSERT_TRUE(set_overlay_visible(*app, false));
  kestrel::testing::runLoopFor(100);
  clickAt(600 + 100, 200 + 300);
  EXPECT_EQ(panel->presses, 4);
  EXPECT_EQ(beneathPresses(), 1);
  ASSERT_TRUE(set_overlay_visible(*app, true));
  ASSERT_TRUE(kestrel::testing::waitFor([&] { return x.viewable(radioWindow()); }, 5000));
  clickAt(600 + 100, 200 + 300);
  EXPECT_EQ(panel->presses, 5);
  EXPECT_EQ(beneathPresses(), 0);
}

TEST_F(ClickThroughDesktop, SetClickThroughTurnsTheWholeWindowOneWayUntilTheNextHitRect) {
  ASSERT_TRUE(clickThrough->force(true));
  clickAt(600 + 100, 200 + 300);
  EXPECT_EQ(panel->presses, 0);
  EXPECT_EQ(beneathPresses(), 1);

  ASSERT_TRUE(clickThrough->force(false));
  clickAt(600 + 230, 200 + 20);  // outside the outline, yet in the window
  EXPECT_EQ(panel->presses, 1);
  EXPECT_EQ(beneathPresses(), 0);

  sendHitRect({20, 40, 200, 500});
  clickAt(600 + 230, 200 + 20);
  EXPECT_EQ(panel->presses, 1);
  EXPECT_EQ(beneathPresses(), 1);
}

TEST_F(ClickThroughDesktop, AControlClickLeavesTheKeyboardWhereItWasAndTheFocusComesBack) {
  focusBeneath();
  clickAt(600 + kControl.center().x(), 200 + kControl.center().y());
  EXPECT_EQ(panel->control->presses, 1);
  EXPECT_EQ(x.focus(), beneath) << "a click on a control took the keyboard";

  // A click on the radio beside its controls asks for the keyboard.
  clickAt(600 + 100, 200 + 300);
  EXPECT_TRUE(kestrel::testing::waitFor([&] { return x.focus() == radioWindow(); }, 5000));
  // A click outside gives it back to the window beneath.
  clickAt(600 + 230, 200 + 20);
  EXPECT_EQ(beneathPresses(), 1);
  EXPECT_TRUE(kestrel::testing::waitFor([&] { return x.focus() == beneath; }, 5000))
      << "focus on " << x.focus();

  // Hiding the radio gives it back too.
  clickAt(600 + 100, 200 + 300);
  ASSERT_TRUE(kestrel::testing::waitFor([&] { return x.focus() == radioWindow(); }, 5000));
  ASSERT_TRUE(set_overlay_visible(*app, false));
  EXPECT_TRUE(kestrel::testing::waitFor([&] { return x.focus() == beneath; }, 5000))
      << "focus on " << x.focus();
}

TEST_F(ClickThroughDesktop, TheRadioDragsTheWindowAndTheMoveIsSaved) {
  // The window manager does not manage this window, so it cannot move it: the faceplate's
  // drag moves the window itself.
  ASSERT_TRUE(overlay->windowHandle()->flags().testFlag(Qt::BypassWindowManagerHint));
  ASSERT_TRUE(session->run("xdotool", {"mousemove", "700", "300"}));
  kestrel::testing::runLoopFor(150);
  ASSERT_TRUE(session->run("xdotool", {"mousedown", "1"}));
  kestrel::testing::runLoopFor(100);
  for (int step = 1; step <= 10; ++step) {
    ASSERT_TRUE(session->run("xdotool", {"mousemove", QString::number(700 + step * 15),
                                         QString::number(300 + step * 8)}));
    kestrel::testing::runLoopFor(30);
  }
  ASSERT_TRUE(session->run("xdotool", {"mouseup", "1"}));
  EXPECT_TRUE(kestrel::testing::waitFor(
      [&] { return x.position(radioWindow()) == std::make_pair(750, 280); }, 5000))
      << x.position(radioWindow()).first << "," << x.position(radioWindow()).second;

  // The drag's moves reach the throttled save; quit would write the last one.
  EXPECT_TRUE(save_position(*app));
  QFile file(config->path() + "/net.kestrelradio.overlay/window-position.json");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll().toStdString(), R"({"x":750,"y":280,"output":"screen"})");
}

}  // namespace
}  // namespace kestrel::shell
