// kestrel-radio on a real sway, headless, over a full-screen native Wayland window that has the
// focus, as over a game: where it shows (grim's pictures, kept as artifacts), whether a click
// beside it reaches the game, whether a click on it operates it while the game keeps the
// keyboard, a drag of the chassis and the place it keeps through a restart, and Ctrl+Shift+R
// bound in sway's configuration to the radio's ToggleShortcut on the session bus. Pointer
// input comes from a virtual pointer, keys from wtype. One desktop and one program serve every
// case; each case finds the radio where the screenshot shows it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPoint>
#include <memory>
#include <string>

#include "panel/ui/faceplate/faceplate_layout.h"
#include "shell/platform/linux/dbus_remote_control.h"
#include "support/radio_program.h"
#include "support/sway_session.h"
#include "support/wayland_game.h"

namespace kestrel::testing {
namespace {

namespace layout = panel::layout;

// The window is 240 x 620 with the radio (220 x 584) at its top left; bottom right, 12 px in.
constexpr int kWindowW = 240, kWindowH = 620, kMargin = 12;

std::string toggleBinding() {
  return std::string("bindsym --no-repeat Ctrl+Shift+r exec gdbus call --session --dest ") +
         shell::kRemoteControlService + " --object-path " + shell::kRemoteControlPath +
         " --method " + shell::kRemoteControlInterface + ".ToggleShortcut\n";
}

struct Desktop {
  RadioProgram program;
  SwaySession sway{program.bus().env(), toggleBinding()};
  std::unique_ptr<WaylandGame> game;
  std::string failure;

  Desktop() {
    if (failure = program.failure(); !failure.empty()) return;
    if (!sway.ok()) {
      failure = "sway did not come up";
      return;
    }
    game = std::make_unique<WaylandGame>(sway.clientEnv());
    // With no keyboard on the seat, GTK hears of its focus only while wtype types: ask sway.
    if (!game->says("ready", 20000) || !waitFor([&] { return gameFocused(); }, 5000)) {
      failure = "the game did not show with the focus: " + game->transcript();
      return;
    }
    if (!startRadio()) return;
    if (!waitFor([&] { return program.onTheAir(); }, 20000)) {
      failure = "the radio never got on the air: " + program.errors();
    }
  }

  bool gameFocused() const { return sway.focuses("fullscreen-game"); }

  bool startRadio() {
    if (!program.start(sway.clientEnv())) {
      failure = "the program did not start";
      return false;
    }
    if (!waitFor([&] { return !radio().isEmpty(); }, 20000)) {
      failure = "the radio never showed: " + program.errors();
      return false;
    }
    return true;
  }

  QImage screenshot(const QString& name = {}) {
    const std::string path = sway.runtime() + "/shot.png";
    if (!sway.screenshot(path)) return {};
    QImage shot(QString::fromStdString(path));
    if (!name.isEmpty()) {
      QDir().mkpath(KESTREL_ARTIFACT_DIR);
      shot.save(QString(KESTREL_ARTIFACT_DIR) + "/sway-" + name + ".png");
    }
    return shot;
  }
  // The radio's box on the screen; empty while it does not show.
  QRect radio() { return radioOnScreen(screenshot()); }
  // A point of the radio, given in the radio's own coordinates, on the screen. The box's top
  // is the antenna tip's, 2 px below the radio's top.
  QPoint onRadio(double x, double y) {
    const QRect box = radio();
    return {box.left() + static_cast<int>(x), box.top() - 2 + static_cast<int>(y)};
  }

  bool click(QPoint at) {
    return sway.pointer("move " + std::to_string(at.x()) + " " + std::to_string(at.y()) +
                        " press release");
  }
};

class SwayOverlay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { desktop = new Desktop; }
  static void TearDownTestSuite() {
    delete desktop;
    desktop = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(getuid(), 0u) << "sway runs only as an unprivileged user";
    ASSERT_TRUE(desktop->failure.empty()) << desktop->failure;
    ASSERT_TRUE(desktop->program.running()) << desktop->program.errors();
    desktop->game->forget();
  }

  static inline Desktop* desktop = nullptr;
};

TEST_F(SwayOverlay, ShowsBottomRightAboveTheFocusedFullScreenWindow) {
  const QImage shot = desktop->screenshot("above-fullscreen");
  ASSERT_FALSE(shot.isNull()) << "grim took no picture";
  const QRect window(SwaySession::kWidth - kMargin - kWindowW,
                     SwaySession::kHeight - kMargin - kWindowH, kWindowW, kWindowH);
  const QRect radio = radioOnScreen(shot);
  EXPECT_TRUE(window.contains(radio)) << "the radio shows at " << radio.x() << "," << radio.y()
                                      << " " << radio.width() << "x" << radio.height();
  EXPECT_NEAR(radio.width(), layout::RADIO_W, 4);
  EXPECT_NEAR(radio.height(), 582, 4);
  // The game's pixels everywhere else, the transparent part of the window included (away
  // from the chassis' shadow).
  const QRgb game = shot.pixel(100, 100);
  EXPECT_EQ(shot.pixel(window.right() - 2, window.top() + 10), game);
  EXPECT_EQ(shot.pixel(SwaySession::kWidth - 2, SwaySession::kHeight - 2), game);
  EXPECT_TRUE(desktop->gameFocused());
}

// Measured before the radio became a layer surface: XWayland took every click over the
// window's rectangle, so none of these reached the game.
TEST_F(SwayOverlay, AClickBesideTheRadioReachesTheGame) {
  const QRect radio = desktop->radio();
  ASSERT_FALSE(radio.isEmpty());
  // Right of the radio and below it, inside the overlay window's rectangle.
  for (const QPoint beside : {QPoint(radio.right() + 10, radio.top() + 300),
                              QPoint(radio.left() + 100, radio.bottom() + 8)}) {
    ASSERT_TRUE(desktop->click(beside));
    EXPECT_TRUE(desktop->game->saysPressAt(beside.x(), beside.y(), 3000))
        << "swallowed at " << beside.x() << "," << beside.y() << ": "
        << desktop->game->transcript();
  }
}

TEST_F(SwayOverlay, AClickOnTheRadioOperatesItAndTheGameKeepsTheKeyboard) {
  const QPoint ptt = desktop->onRadio(layout::HS_PTT.x + layout::HS_PTT.width / 2,
                                      layout::HS_PTT.y + layout::HS_PTT.height / 2);
  ASSERT_TRUE(desktop->click(ptt));
  EXPECT_TRUE(waitFor([] { return desktop->program.talking(); }, 5000))
      << "the PTT key did not key the radio";
  ASSERT_TRUE(desktop->click(ptt));
  EXPECT_TRUE(waitFor([] { return !desktop->program.talking(); }, 5000))
      << "the PTT key did not unkey the radio";
  EXPECT_FALSE(desktop->game->lines().join(" ").contains("press"))
      << "the click went through to the game: " << desktop->game->transcript();

  ASSERT_TRUE(desktop->sway.typeKey("t"));
  EXPECT_TRUE(waitFor([] { return desktop->game->heardAKey(); }, 3000))
      << "the game lost its keyboard: " << desktop->game->transcript();
  EXPECT_TRUE(desktop->gameFocused());
}

TEST_F(SwayOverlay, DraggingTheChassisMovesItAndARestartKeepsThePlace) {
  const QRect before = desktop->radio();
  const QPoint grip = desktop->onRadio(layout::RADIO_W / 2, layout::ANTENNA_ZONE_H + 88);
  std::string steps =
      "move " + std::to_string(grip.x()) + " " + std::to_string(grip.y()) + " press";
  for (int step = 1; step <= 8; ++step) {
    steps += " move " + std::to_string(grip.x() - 50 * step) + " " +
             std::to_string(grip.y() - 25 * step);
  }
  ASSERT_TRUE(desktop->sway.pointer(steps + " release"));
  QRect moved;
  EXPECT_TRUE(waitFor(
      [&] {
        moved = desktop->radio();
        return moved.topLeft() == before.topLeft() - QPoint(400, 200);
      },
      3000))
      << "from " << before.x() << "," << before.y() << " to " << moved.x() << "," << moved.y();
  desktop->screenshot("dragged");

  desktop->program.stop();
  ASSERT_TRUE(desktop->startRadio()) << desktop->failure;
  EXPECT_TRUE(waitFor([&] { return desktop->radio() == moved; }, 5000))
      << "after the restart at " << desktop->radio().x() << "," << desktop->radio().y() << ", not "
      << moved.x() << "," << moved.y();
  desktop->screenshot("restarted");
}

TEST_F(SwayOverlay, CtrlShiftRHidesAndShowsIt) {
  const QRect shown = desktop->radio();
  ASSERT_FALSE(shown.isEmpty());
  const std::string ctrlShiftR = "wtype -M ctrl -M shift -k r -m shift -m ctrl";
  ASSERT_TRUE(desktop->sway.run(ctrlShiftR));
  EXPECT_TRUE(waitFor([] { return desktop->radio().isEmpty(); }, 5000)) << "still shown";
  desktop->screenshot("hidden");
  ASSERT_TRUE(desktop->sway.run(ctrlShiftR));
  EXPECT_TRUE(waitFor([&] { return desktop->radio() == shown; }, 5000)) << "not back in place";
}

}  // namespace
}  // namespace kestrel::testing
