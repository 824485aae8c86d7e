// The overlay on GNOME's compositor: mutter headless with XWayland, a native Wayland window
// full screen under it as the game, the pointer and keyboard those of a remote user through
// mutter's RemoteDesktop interface. The shell's overlay window with its input shape and its
// keyboard focus, and a stand-in panel with one control, as on the X11 desktop test: a click
// on the control must reach the radio above the game, and the game keep its keyboard.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTimer>

#include "shell/platform/overlay_window_setup.h"
#include "support/desktops/mutter_session.h"
#include "support/desktops/stand_in_radio.h"
#include "support/desktops/wayland_game.h"
#include "support/program/qt_wait.h"
// Xlib last.
#include "support/desktops/x_probe.h"

namespace kestrel::shell {
namespace {

using kestrel::testing::MutterSession;
using kestrel::testing::StandInOverlay;
using kestrel::testing::WaylandGame;
using kestrel::testing::XProbe;

const QRect kControl = kestrel::testing::kStandInControl;
const QPoint kWindowAt{1660, 440};  // bottom right, as placed on a first run
const QPoint besideTheRadio[] = {kWindowAt + QPoint(230, 20), kWindowAt + QPoint(10, 300),
                                 kWindowAt + QPoint(100, 600)};
constexpr unsigned kKeyA = 30;  // evdev codes
constexpr unsigned kLeftShift = 42;

class GnomeDesktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    session = new MutterSession;
    if (!session->ok()) return;
    qputenv("DISPLAY", QByteArray::fromStdString(session->display()));
    qputenv("XAUTHORITY", session->xauthority().toUtf8());
    // A client of this desktop, as the radio would be started on it.
    qputenv("WAYLAND_DISPLAY", session->environment().value("WAYLAND_DISPLAY").toUtf8());
    static int argc = 3;
    static char name[] = "gnome-desktop-test", option[] = "-platform", platform[] = "xcb";
    static char* argv[] = {name, option, platform, nullptr};
    new QApplication(argc, argv);
    game = new WaylandGame(session->environment());
    radio = new StandInOverlay;
    overlay = &radio->overlay;
    panel = radio->panel;
    shape = radio->shape.get();
    clickThrough = radio->clickThrough.get();
    overlay->move(kWindowAt);
    (void)set_hit_rect(click_through_state(), {20, 40, 200, 500});
    if (clickThrough) clickThrough->hitRectChanged();
    overlay->show();
    (void)apply_native_window_setup(static_cast<std::uintptr_t>(overlay->winId()));
  }
  static void TearDownTestSuite() {
    delete radio;
    delete qApp;
    delete game;
    delete session;
  }

  void SetUp() override {
    ASSERT_TRUE(session->ok()) << session->failure();
    ASSERT_NE(shape, nullptr) << "XWayland offers no input shapes";
    if (!gameReady) {
      ASSERT_TRUE(game->says("ready", 20000)) << "the game never showed: " << game->transcript();
      // The remote keyboard and pointer join the seat with their first event, which they
      // do not deliver; the game then has the focus.
      ASSERT_TRUE(session->tap(kLeftShift));
      ASSERT_TRUE(session->moveTo(1, 1));
      ASSERT_TRUE(kestrel::testing::waitFor([&] { return game->hasFocus(); }, 10000))
          << game->transcript() << "\n"
          << session->log();
      gameReady = true;
    }
    ASSERT_TRUE(game->hasFocus()) << game->transcript();
    ASSERT_TRUE(kestrel::testing::waitFor(
        [&] { return x.viewable(static_cast<Window>(overlay->winId())); }));
    kestrel::testing::runLoopFor(300);
    game->forget();
    panel->presses = 0;
    panel->control->presses = 0;
  }

  // A remote user's click at a point of the monitor; both sides then take it.
  void clickAt(QPoint at) {
    ASSERT_TRUE(session->moveTo(at.x(), at.y()));
    kestrel::testing::runLoopFor(100);
    ASSERT_TRUE(session->click());
    kestrel::testing::runLoopFor(300);
  }
  QString pressLine(QPoint at) { return QString("press %1 %2").arg(at.x()).arg(at.y()); }

  // The monitor as mutter shows it, saved among the test's artifacts. A stream that brings
  // no frame (1 in 10 runs: its reader never linked) is asked for once more; `why` says what
  // went wrong when both came back empty.
  QImage picture(const QString& name, std::string& why) {
    QDir().mkpath(KESTREL_ARTIFACT_DIR);
    const QString path = QString(KESTREL_ARTIFACT_DIR) + "/" + name;
    for (int attempt = 0; attempt < 2; ++attempt) {
      QProcess cast;
      cast.setProcessEnvironment(session->environment());
      cast.setProcessChannelMode(QProcess::MergedChannels);
      cast.start("/usr/bin/python3", {KESTREL_MUTTER_SCREENCAST, path});
      // Mutter sends a frame when the screen changes; a still screen may send none once the
      // stream reaches its reader.
      QElapsedTimer clock;
      clock.start();
      while (cast.state() != QProcess::NotRunning && clock.elapsed() < 25000) {
        overlay->update();
        kestrel::testing::runLoopFor(100);
      }
      if (cast.state() == QProcess::NotRunning && cast.exitCode() == 0) return QImage(path);
      cast.kill();
      cast.waitForFinished(3000);
      why += cast.readAll().toStdString();
    }
    return {};
  }

  static inline MutterSession* session = nullptr;
  static inline WaylandGame* game = nullptr;
  static inline StandInOverlay* radio = nullptr;
  static inline kestrel::testing::StandInPanel* panel = nullptr;
  static inline OverlayWidget* overlay = nullptr;
  static inline InputShape* shape = nullptr;
  static inline ShapedClickThrough* clickThrough = nullptr;
  static inline bool gameReady = false;
  XProbe x{session->display()};
};

TEST_F(GnomeDesktop, AClickOnAControlOperatesItAndLeavesTheGameItsKeyboard) {
  clickAt(kWindowAt + kControl.center());
  EXPECT_EQ(panel->control->presses, 1) << "the radio is not above the game";
  EXPECT_FALSE(game->lines().join(" ").contains("press")) << game->transcript();
  ASSERT_TRUE(session->tap(kKeyA));
  EXPECT_TRUE(game->says("key 38", 3000)) << "the game lost its keyboard: " << game->transcript();
  EXPECT_TRUE(game->hasFocus()) << game->transcript();
}

// Mutter 43 gives the radio's surface the whole window as input region with every frame
// XWayland commits, and puts the X input shape back only when it saw the shape change since
// the last frame: the radio renews the shape after its frames, and clicks beside it pass
// once it has (within 1 s of its last frame).
TEST_F(GnomeDesktop, ClicksBesideTheRadioReachTheGameAfterItDrewFrames) {
  for (int frame = 0; frame < 3; ++frame) {
    overlay->update();
    kestrel::testing::runLoopFor(100);
  }
  kestrel::testing::runLoopFor(1500);
  for (const QPoint beside : besideTheRadio) {
    clickAt(beside);
    EXPECT_TRUE(game->says(pressLine(beside), 3000))
        << "swallowed at " << beside.x() << "," << beside.y() << ": " << game->transcript();
  }
  EXPECT_EQ(panel->presses, 0);
}

// While the radio draws (a transmission's timer each second, reception) the shape it renews
// ahead of each frame must be back before the user clicks beside it: clicked at fixed delays
// after a frame of a still radio, and while it keeps drawing. The pointer comes from the game
// only then, so mutter picks the window under it with the region of that moment.
TEST_F(GnomeDesktop, ClicksBesideTheRadioSoonAfterItsFramesReachTheGame) {
  struct Case {
    int clickAfterMs;
    int drawingEveryMs;  // 0: one frame only
  };
  const QPoint beside = besideTheRadio[0];
  for (const Case c : {Case{50, 0}, Case{200, 0}, Case{600, 0}, Case{50, 33}, Case{200, 33}}) {
    ASSERT_TRUE(session->moveTo(1, 1));
    kestrel::testing::runLoopFor(1500);  // a still radio, its shape long settled
    game->forget();
    QTimer drawing;
    drawing.setInterval(c.drawingEveryMs);
    QObject::connect(&drawing, &QTimer::timeout, overlay, [] { overlay->update(); });
    overlay->update();
    if (c.drawingEveryMs > 0) drawing.start();
    kestrel::testing::runLoopFor(c.clickAfterMs);
    ASSERT_TRUE(session->moveTo(beside.x(), beside.y()));
    ASSERT_TRUE(session->click());
    // A swallowed click never arrives: the wait only spares a loaded machine.
    EXPECT_TRUE(game->says(pressLine(beside), 5000))
        << "swallowed " << c.clickAfterMs << " ms after a frame"
        << (c.drawingEveryMs ? " while drawing" : "") << ": " << game->transcript();
  }
  EXPECT_EQ(panel->presses, 0);
}

TEST_F(GnomeDesktop, TheRadioShowsAboveTheFullScreenGame) {
  std::string why;
  const QImage shot = picture("gnome-radio-above-game.png", why);
  // A picture that the screen-cast rig could not deliver says nothing about the radio: about
  // one run in ten the PipeWire stream never reaches its reader twice in a row.
  if (shot.isNull()) GTEST_SKIP() << "no picture from the screen cast: " << why;
  ASSERT_EQ(shot.size(), QSize(1920, 1080));
  const QRect radio = kestrel::testing::kStandInRadio.translated(kWindowAt);
  for (const QPoint on :
       {radio.center(), radio.topLeft() + QPoint(2, 2), radio.bottomRight() - QPoint(2, 2)}) {
    EXPECT_EQ(shot.pixelColor(on).rgb(), kestrel::testing::kStandInRadioColour.rgb())
        << "no radio at " << on.x() << "," << on.y();
  }
  // The game fills the rest of the screen, beside the radio too.
  const QRgb game = shot.pixel(100, 100);
  EXPECT_NE(game, kestrel::testing::kStandInRadioColour.rgb());
  for (const QPoint off : {QPoint(1800, 100), QPoint(960, 540), radio.topLeft() - QPoint(5, 5)}) {
    EXPECT_EQ(shot.pixel(off), game) << "not the game at " << off.x() << "," << off.y();
  }
}

// Under XWayland the radio cannot hand the keyboard back to a Wayland window, so a click on
// its body leaves the game the keyboard it has.
TEST_F(GnomeDesktop, ABodyClickLeavesTheGameItsKeyboard) {
  clickAt(kWindowAt + QPoint(60, 100));
  EXPECT_EQ(panel->presses, 1) << "the click did not reach the radio";
  ASSERT_TRUE(session->tap(kKeyA));
  EXPECT_TRUE(game->says("key 38", 3000)) << "the game lost its keyboard: " << game->transcript();
  EXPECT_TRUE(game->hasFocus()) << game->transcript();
}

}  // namespace
}  // namespace kestrel::shell
