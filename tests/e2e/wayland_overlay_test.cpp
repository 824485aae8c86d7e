// kestrel-radio on real Wayland desktops, headless — sway and KDE Plasma's kwin_wayland — over
// a full-screen native window that has the focus, as over a game: where it shows (the
// compositor's own pictures, kept as artifacts), whether a click beside it reaches the game,
// whether a click on it operates it while the game keeps the keyboard, a drag of the chassis
// and the place it keeps through a restart (also on a pair of outputs of mixed scales), the
// whole radio on an output at 200 % with its controls working, and Ctrl+Shift+R: on sway a
// binding in its configuration calling the radio's ToggleShortcut on the session bus, on KDE
// the GlobalShortcuts portal. One desktop and one program serve the cases of a run; each case
// finds the radio where the picture shows it. A desktop that gives no pictures (kwin 6 headless
// composites with QPainter, and its screenshot interface needs OpenGL) is told where the radio
// is by the place the program saves, and the cases that judge pixels or a hidden radio skip.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPoint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "panel/ui/faceplate/faceplate_layout.h"
#include "shell/platform/linux/dbus_remote_control.h"
#include "support/desktops/kwin_session.h"
#include "support/desktops/sway_session.h"
#include "support/desktops/wayland_game.h"
#include "support/program/radio_program.h"

namespace kestrel::testing {
namespace {

namespace layout = panel::layout;

// The window is 240 x 620 with the radio (220 x 584) at its top left; bottom right, 12 px in.
constexpr int kWindowW = 240, kWindowH = 620, kMargin = 12;

// The height of the radio's dark box: the antenna tip to the chassis' foot.
constexpr int kRadioBoxH = 582;
// What the program says once its overlay is a layer surface.
constexpr const char* kLayerSurfaceLine = "the overlay is a Wayland layer surface";

// Evdev codes of the keys the cases press.
constexpr int kKeyT = 20, kKeyR = 19, kKeyLeftCtrl = 29, kKeyLeftShift = 42;

// A desktop as the cases drive it.
class Compositor {
 public:
  virtual ~Compositor() = default;
  virtual bool ok() const = 0;
  virtual QSize size() const = 0;
  virtual std::vector<std::string> clientEnv() const = 0;
  virtual QImage screenshot() const = 0;
  // Pointer steps: "move X Y", "by DX DY", "press", "release".
  virtual bool pointer(const std::string& steps) const = 0;
  virtual bool typeT() const = 0;
  virtual bool pressCtrlShiftR() const = 0;
  // Whether the game has the keyboard focus, as far as the desktop tells.
  virtual bool focuses(WaylandGame& game) const = 0;
  // Changes the one output ("resolution 1280x720", "scale 1.5", "disable"); false where the
  // desktop's fixture cannot.
  virtual bool output(const std::string&) const { return false; }
};

class Sway : public Compositor {
 public:
  explicit Sway(const PrivateSessionBus& bus) : sway_(bus.env(), toggleBinding()) {}

  bool ok() const override { return getuid() != 0 && sway_.ok(); }
  QSize size() const override { return {SwaySession::kWidth, SwaySession::kHeight}; }
  std::vector<std::string> clientEnv() const override { return sway_.clientEnv(); }
  QImage screenshot() const override {
    const std::string path = sway_.runtime() + "/shot.png";
    return sway_.screenshot(path) ? QImage(QString::fromStdString(path)) : QImage();
  }
  bool pointer(const std::string& steps) const override { return sway_.pointer(steps); }
  bool typeT() const override { return sway_.typeKey("t"); }
  bool pressCtrlShiftR() const override {
    return sway_.run("wtype -M ctrl -M shift -k r -m shift -m ctrl");
  }
  // With no keyboard on the seat, GTK hears of its focus only while wtype types: ask sway.
  bool focuses(WaylandGame&) const override { return sway_.focuses("fullscreen-game"); }
  bool output(const std::string& change) const override {
    return sway_.run("swaymsg output HEADLESS-1 " + change);
  }
  // Any command of sway's ("create_output", "output HEADLESS-2 …").
  bool swaymsg(const std::string& command) const { return sway_.run("swaymsg " + command); }
  // Pointer steps in points of the layout of outputs, `extent` its size: with outputs of other
  // sizes and scales than the one of 1920 x 1080.
  bool pointerOver(QSize extent, const std::string& steps) const {
    return sway_.run(std::string("/usr/bin/python3 ") + KESTREL_WAYLAND_INPUT + " wlr " +
                     std::to_string(extent.width()) + "x" + std::to_string(extent.height()) + " " +
                     steps);
  }
  // One output's picture, in its own pixels.
  QImage screenshotOf(const std::string& output) const {
    const std::string path = sway_.runtime() + "/" + output + ".png";
    return sway_.run("grim -o " + output + " '" + path + "'") ? QImage(QString::fromStdString(path))
                                                              : QImage();
  }

 private:
  static std::string toggleBinding() {
    return std::string("bindsym --no-repeat Ctrl+Shift+r exec gdbus call --session --dest ") +
           shell::kRemoteControlService + " --object-path " + shell::kRemoteControlPath +
           " --method " + shell::kRemoteControlInterface + ".ToggleShortcut\n";
  }

  SwaySession sway_;
};

class Kwin : public Compositor {
 public:
  explicit Kwin(const PrivateSessionBus& bus) : kwin_(bus) {
    portal_ = kwin_.ok() && kwin_.startPortal();
  }

  bool ok() const override { return kwin_.ok() && portal_; }
  QSize size() const override { return {KwinSession::kWidth, KwinSession::kHeight}; }
  std::vector<std::string> clientEnv() const override { return kwin_.clientEnv(); }
  QImage screenshot() const override { return kwin_.screenshot(); }
  bool pointer(const std::string& steps) const override { return kwin_.input(steps); }
  bool typeT() const override { return kwin_.input(key(kKeyT)); }
  bool pressCtrlShiftR() const override {
    return kwin_.input(down(kKeyLeftCtrl) + down(kKeyLeftShift) + key(kKeyR) + up(kKeyLeftShift) +
                       up(kKeyLeftCtrl));
  }
  bool focuses(WaylandGame& game) const override { return game.hasFocus(); }

 private:
  static std::string down(int code) { return " keydown " + std::to_string(code); }
  static std::string up(int code) { return " keyup " + std::to_string(code); }
  static std::string key(int code) { return down(code) + up(code); }

  KwinSession kwin_;
  bool portal_ = false;
};

struct Desktop {
  std::string name;
  RadioProgram program;
  std::unique_ptr<Compositor> compositor;
  std::unique_ptr<WaylandGame> game;
  std::string failure;
  bool blind = false;  // the desktop gives no pictures

  explicit Desktop(std::string which) : name(std::move(which)) {
    if (failure = program.failure(); !failure.empty()) return;
    if (name == "sway") {
      compositor = std::make_unique<Sway>(program.bus());
    } else {
      compositor = std::make_unique<Kwin>(program.bus());
    }
    if (!compositor->ok()) {
      failure = name + " did not come up" + (getuid() == 0 ? " (it runs as root)" : "");
      return;
    }
    blind = compositor->screenshot().isNull();
    game = std::make_unique<WaylandGame>(compositor->clientEnv());
    if (!game->says("ready", 20000) || !waitFor([&] { return gameFocused(); }, 5000)) {
      failure = "the game did not show with the focus: " + game->transcript();
      return;
    }
    if (!startRadio()) return;
    if (!waitFor([&] { return program.onTheAir(); }, 20000)) {
      failure = "the radio never got on the air: " + program.errors();
    }
  }

  bool gameFocused() { return compositor->focuses(*game); }

  bool startRadio() {
    if (!program.start(compositor->clientEnv())) {
      failure = "the program did not start";
      return false;
    }
    const auto shown = [&] {
      return blind ? program.errors().find(kLayerSurfaceLine) != std::string::npos
                   : !radio().isEmpty();
    };
    if (!waitFor(shown, 20000)) {
      failure = "the radio never showed: " + program.errors();
      return false;
    }
    return true;
  }

  QImage screenshot(const QString& picture = {}) {
    const QImage shot = compositor->screenshot();
    if (!picture.isEmpty()) {
      QDir().mkpath(KESTREL_ARTIFACT_DIR);
      shot.save(QString(KESTREL_ARTIFACT_DIR) + "/" + QString::fromStdString(name) + "-" + picture +
                ".png");
    }
    return shot;
  }
  // The radio's box on the screen; empty while it does not show.
  QRect radio() { return blind ? savedRadio() : radioOnScreen(screenshot()); }
  // Where the program says the radio is: its saved place, or bottom right before it saved one.
  // The window's top left is the radio's; the box's top is the antenna tip's, 2 px lower.
  QRect savedRadio() {
    const QSize screen = compositor->size();
    QPoint window(screen.width() - kMargin - kWindowW, screen.height() - kMargin - kWindowH);
    std::ifstream in(program.positionFile());
    std::stringstream text;
    text << in.rdbuf();
    int x = 0, y = 0;
    if (std::sscanf(text.str().c_str(), "{\"x\":%d,\"y\":%d", &x, &y) == 2) window = {x, y};
    return {window + QPoint(0, 2), QSize(layout::RADIO_W, kRadioBoxH)};
  }
  // A point of the radio, given in the radio's own coordinates, on the screen, where the radio
  // shows `scale` screen pixels to its point. The box's top is the antenna tip's, 2 points
  // below the radio's top.
  QPoint onRadio(double x, double y, double scale = 1.0) { return onBox(radio(), x, y, scale); }
  static QPoint onBox(const QRect& box, double x, double y, double scale = 1.0) {
    return {box.left() + static_cast<int>(x * scale),
            box.top() + static_cast<int>((y - 2) * scale)};
  }

  bool click(QPoint at) {
    return compositor->pointer("move " + std::to_string(at.x()) + " " + std::to_string(at.y()) +
                               " press release");
  }
};

class WaylandOverlay : public ::testing::TestWithParam<std::string> {
 protected:
  static void TearDownTestSuite() {
    delete desktop;
    desktop = nullptr;
  }
  void SetUp() override {
    if (GetParam() == "kwin" && !KwinSession::missing().empty()) {
      GTEST_SKIP() << KwinSession::missing();
    }
    if (!desktop || desktop->name != GetParam()) {
      delete desktop;
      desktop = new Desktop(GetParam());
    }
    ASSERT_TRUE(desktop->failure.empty()) << desktop->failure;
    ASSERT_TRUE(desktop->program.running()) << desktop->program.errors();
    desktop->game->forget();
  }

  static inline Desktop* desktop = nullptr;
};

TEST_P(WaylandOverlay, ShowsBottomRightAboveTheFocusedFullScreenWindow) {
  if (desktop->blind) GTEST_SKIP() << "this desktop gives no pictures";
  const QImage shot = desktop->screenshot("above-fullscreen");
  ASSERT_FALSE(shot.isNull()) << "the desktop gave no picture";
  const QSize screen = desktop->compositor->size();
  const QRect window(screen.width() - kMargin - kWindowW, screen.height() - kMargin - kWindowH,
                     kWindowW, kWindowH);
  const QRect radio = radioOnScreen(shot);
  EXPECT_TRUE(window.contains(radio)) << "the radio shows at " << radio.x() << "," << radio.y()
                                      << " " << radio.width() << "x" << radio.height();
  EXPECT_NEAR(radio.width(), layout::RADIO_W, 4);
  EXPECT_NEAR(radio.height(), kRadioBoxH, 4);
  // The game's pixels everywhere else, the transparent part of the window included (away
  // from the chassis' shadow).
  const QRgb game = shot.pixel(100, 100);
  EXPECT_EQ(shot.pixel(window.right() - 2, window.top() + 10), game);
  EXPECT_EQ(shot.pixel(screen.width() - 2, screen.height() - 2), game);
  EXPECT_TRUE(desktop->gameFocused());
}

// Measured before the radio became a layer surface: XWayland took every click over the
// window's rectangle, so none of these reached the game.
TEST_P(WaylandOverlay, AClickBesideTheRadioReachesTheGame) {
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

TEST_P(WaylandOverlay, AClickOnTheRadioOperatesIt) {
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
}

// Measured on sway before the radio became a layer surface: the click gave the keyboard to
// XWayland, and T never reached the game. Measured on kwin_wayland 5.27 with the layer surface
// asking for no keyboard: kwin activated it with the press all the same (wl_keyboard.enter on
// the radio, leave at the game), and the next T went to the radio.
TEST_P(WaylandOverlay, AClickOnTheRadioLeavesTheGameItsKeyboard) {
  ASSERT_TRUE(desktop->compositor->typeT());
  ASSERT_TRUE(waitFor([] { return desktop->game->heardAKey(); }, 3000))
      << "the game had no keyboard to begin with: " << desktop->game->transcript();
  desktop->game->forget();
  const QPoint ptt = desktop->onRadio(layout::HS_PTT.x + layout::HS_PTT.width / 2,
                                      layout::HS_PTT.y + layout::HS_PTT.height / 2);
  ASSERT_TRUE(desktop->click(ptt));
  ASSERT_TRUE(waitFor([] { return desktop->program.talking(); }, 5000));

  // Once the click is over: kwin hands the keyboard back only as the click ends.
  EXPECT_TRUE(waitFor([] { return desktop->gameFocused(); }, 3000))
      << "the game lost its focus: " << desktop->game->transcript();
  ASSERT_TRUE(desktop->compositor->typeT());
  EXPECT_TRUE(waitFor([] { return desktop->game->heardAKey(); }, 3000))
      << "the game lost its keyboard: " << desktop->game->transcript();
  ASSERT_TRUE(desktop->click(ptt));
  EXPECT_TRUE(waitFor([] { return !desktop->program.talking(); }, 5000));
}

// The keypad is operated from the keyboard: a click on the body, beside the controls, asks
// for it, and a click on the game gives it back.
TEST_P(WaylandOverlay, AClickOnTheBodyTakesTheKeyboardUntilTheGameIsClicked) {
  const QPoint body = desktop->onRadio(layout::RADIO_W / 2, layout::ANTENNA_ZONE_H + 88);
  ASSERT_TRUE(desktop->click(body));
  EXPECT_TRUE(waitFor([] { return !desktop->gameFocused(); }, 3000))
      << "the game kept its focus: " << desktop->game->transcript();
  ASSERT_TRUE(desktop->compositor->typeT());
  EXPECT_FALSE(waitFor([] { return desktop->game->heardAKey(); }, 1000))
      << "the game heard the key: " << desktop->game->transcript();

  const QRect radio = desktop->radio();
  ASSERT_TRUE(desktop->click(QPoint(radio.left() - 200, radio.top() + 100)));
  EXPECT_TRUE(waitFor([] { return desktop->gameFocused(); }, 3000))
      << "the game did not get its focus back: " << desktop->game->transcript();
  desktop->game->forget();
  ASSERT_TRUE(desktop->compositor->typeT());
  EXPECT_TRUE(waitFor([] { return desktop->game->heardAKey(); }, 3000))
      << "the game did not get its keyboard back: " << desktop->game->transcript();
}

TEST_P(WaylandOverlay, DraggingTheChassisMovesItAndARestartKeepsThePlace) {
  const QRect before = desktop->radio();
  const QPoint grip = desktop->onRadio(layout::RADIO_W / 2, layout::ANTENNA_ZONE_H + 88);
  std::string steps =
      "move " + std::to_string(grip.x()) + " " + std::to_string(grip.y()) + " press";
  for (int step = 1; step <= 8; ++step) steps += " by -50 -10";
  ASSERT_TRUE(desktop->compositor->pointer(steps + " release"));
  QRect moved;
  EXPECT_TRUE(waitFor(
      [&] {
        moved = desktop->radio();
        return moved.topLeft() == before.topLeft() - QPoint(400, 80);
      },
      3000))
      << "from " << before.x() << "," << before.y() << " to " << moved.x() << "," << moved.y();
  desktop->screenshot("dragged");
  // The drag began on the body, where a click asks for the keyboard; a drag leaves it to the
  // game.
  desktop->game->forget();
  EXPECT_TRUE(waitFor([] { return desktop->gameFocused(); }, 3000))
      << "the game lost its focus: " << desktop->game->transcript();
  ASSERT_TRUE(desktop->compositor->typeT());
  EXPECT_TRUE(waitFor([] { return desktop->game->heardAKey(); }, 3000))
      << "the game lost its keyboard: " << desktop->game->transcript();

  desktop->program.stop();
  ASSERT_TRUE(desktop->startRadio()) << desktop->failure;
  EXPECT_TRUE(waitFor([&] { return desktop->radio() == moved; }, 5000))
      << "after the restart at " << desktop->radio().x() << "," << desktop->radio().y() << ", not "
      << moved.x() << "," << moved.y();
  desktop->screenshot("restarted");
}

TEST_P(WaylandOverlay, CtrlShiftRHidesAndShowsIt) {
  if (desktop->blind) GTEST_SKIP() << "this desktop gives no pictures";
  const QRect shown = desktop->radio();
  ASSERT_FALSE(shown.isEmpty());
  ASSERT_TRUE(desktop->compositor->pressCtrlShiftR());
  EXPECT_TRUE(waitFor([] { return desktop->radio().isEmpty(); }, 5000)) << "still shown";
  desktop->screenshot("hidden");
  ASSERT_TRUE(desktop->compositor->pressCtrlShiftR());
  EXPECT_TRUE(waitFor([&] { return desktop->radio() == shown; }, 5000)) << "not back in place";
}

// On sway each run of the pointer tool is a device of its own that joins the seat and leaves
// it, as a mouse re-plugged, a wireless one waking or a KVM switched back do.
TEST_P(WaylandOverlay, APointerThatCameBackStillDragsTheRadio) {
  for (const QPoint by : {QPoint(-120, 40), QPoint(200, 0), QPoint(-80, -40)}) {
    const QRect before = desktop->radio();
    const QPoint grip = desktop->onRadio(layout::RADIO_W / 2, layout::ANTENNA_ZONE_H + 88);
    std::string steps =
        "move " + std::to_string(grip.x()) + " " + std::to_string(grip.y()) + " press";
    for (int step = 0; step < 4; ++step) {
      steps += " by " + std::to_string(by.x() / 4) + " " + std::to_string(by.y() / 4);
    }
    ASSERT_TRUE(desktop->compositor->pointer(steps + " release"));
    QRect moved;
    EXPECT_TRUE(waitFor(
        [&] {
          moved = desktop->radio();
          return moved.topLeft() == before.topLeft() + by;
        },
        3000))
        << "dragged by " << by.x() << "," << by.y() << " from " << before.x() << "," << before.y()
        << " to " << moved.x() << "," << moved.y();
  }
}

// A drawing tablet, a remote desktop or a virtual machine's pointer moves by positions alone;
// kwin sends no relative motion for them.
TEST_P(WaylandOverlay, ADragByAbsolutePositionsMovesTheRadio) {
  const QRect before = desktop->radio();
  const QPoint grip = desktop->onRadio(layout::RADIO_W / 2, layout::ANTENNA_ZONE_H + 88);
  std::string steps =
      "move " + std::to_string(grip.x()) + " " + std::to_string(grip.y()) + " press";
  for (int step = 1; step <= 4; ++step) {
    steps += " move " + std::to_string(grip.x() - 40 * step) + " " + std::to_string(grip.y());
  }
  ASSERT_TRUE(desktop->compositor->pointer(steps + " release"));
  QRect moved;
  EXPECT_TRUE(waitFor(
      [&] {
        moved = desktop->radio();
        return moved.topLeft() == before.topLeft() - QPoint(160, 0);
      },
      3000))
      << "from " << before.x() << "," << before.y() << " to " << moved.x() << "," << moved.y();
}

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A game that switches the mode as it starts, a scale changed in the settings, the only
// display switched off: the radio stays in sight, the file keeps the user's place, and the
// radio goes back there when the display does.
TEST_P(WaylandOverlay, DisplayChangesKeepTheUsersPlace) {
  if (!desktop->compositor->output("enable")) GTEST_SKIP() << "no output changes here";
  // Dragged where a 1280 x 720 display has no room for it.
  const QRect before = desktop->radio();
  const QPoint target(1500, 300);
  const QPoint step((target.x() - before.x()) / 4, (target.y() - before.y()) / 4);
  const QPoint grip = desktop->onRadio(layout::RADIO_W / 2, layout::ANTENNA_ZONE_H + 88);
  std::string steps =
      "move " + std::to_string(grip.x()) + " " + std::to_string(grip.y()) + " press";
  for (int i = 0; i < 4; ++i) {
    steps += " by " + std::to_string(step.x()) + " " + std::to_string(step.y());
  }
  ASSERT_TRUE(desktop->compositor->pointer(steps + " release"));
  const QPoint placed = before.topLeft() + step * 4;
  QRect dragged;
  ASSERT_TRUE(waitFor(
      [&] {
        dragged = desktop->radio();
        return dragged.topLeft() == placed;
      },
      3000))
      << "from " << before.x() << "," << before.y() << " to " << dragged.x() << "," << dragged.y()
      << ", not " << placed.x() << "," << placed.y();
  const std::string file = desktop->program.positionFile();
  std::string saved;
  ASSERT_TRUE(waitFor(
      [&] {
        saved = fileText(file);
        return saved.find("\"x\":" + std::to_string(placed.x())) != std::string::npos;
      },
      3000))
      << saved;

  for (const char* change : {"resolution 1280x720", "scale 1.5", "disable"}) {
    ASSERT_TRUE(desktop->compositor->output(change)) << change;
    if (std::string(change) != "disable") {
      QRect shown;
      const bool inSight = waitFor(
          [&] {
            const QImage shot = desktop->screenshot();
            shown = radioOnScreen(shot);
            return !shown.isEmpty() && shot.rect().contains(shown);
          },
          5000);
      EXPECT_TRUE(inSight) << "after " << change << " the radio shows at " << shown.x() << ","
                           << shown.y();
      desktop->screenshot(QString("after-") + QString(change).replace(' ', '-'));
    }
    ASSERT_TRUE(desktop->compositor->output(
        std::string(change) == "disable"
            ? "enable"
            : (std::string(change) == "scale 1.5" ? "scale 1" : "resolution 1920x1080")))
        << change;
    QRect back;
    EXPECT_TRUE(waitFor(
        [&] {
          back = desktop->radio();
          return back.topLeft() == placed;
        },
        5000))
        << "after " << change << " and back, the radio shows at " << back.x() << "," << back.y();
    EXPECT_EQ(fileText(file), saved) << "after " << change;
  }
}

// A 1920 x 1080 display at 200 %: 540 points, less than the radio's 620. The whole radio shows,
// drawn smaller, and its controls take their clicks; and the move that kept it whole is not
// saved: back at 100 %, a restart shows it full size at the user's place.
TEST_P(WaylandOverlay, AtScaleTwoTheWholeRadioShowsAndItsControlsWork) {
  const auto* sway = dynamic_cast<const Sway*>(desktop->compositor.get());
  if (!sway) GTEST_SKIP() << "the output's scale is changed on sway";
  const QRect before = desktop->radio();
  ASSERT_FALSE(before.isEmpty());
  const std::string file = desktop->program.positionFile();
  const std::string saved = fileText(file);

  ASSERT_TRUE(sway->output("scale 2"));
  // 528 points of window (540 less the 12-point margin), two pixels each.
  const double drawn = 2.0 * 528 / kWindowH;
  QRect shown;
  EXPECT_TRUE(waitFor(
      [&] {
        shown = desktop->radio();
        return std::abs(shown.width() - layout::RADIO_W * drawn) <= 4;
      },
      5000))
      << "at scale 2 the radio shows at " << shown.x() << "," << shown.y() << " " << shown.width()
      << "x" << shown.height();
  const QImage shot = desktop->screenshot("scale-2");
  EXPECT_TRUE(QRect(1, 1, shot.width() - 2, shot.height() - 2).contains(shown))
      << "the radio reaches past the screen: " << shown.x() << "," << shown.y() << " "
      << shown.width() << "x" << shown.height();

  const QPoint emergency =
      Desktop::onBox(shown, layout::HS_EMERGENCY.x + 22, layout::HS_EMERGENCY.y + 22, drawn);
  ASSERT_TRUE(desktop->click(emergency));
  EXPECT_TRUE(waitFor([] { return desktop->program.unitField("emergency") == true; }, 5000))
      << "EMER at " << emergency.x() << "," << emergency.y() << " raised no emergency";
  const QPoint quit = Desktop::onBox(shown, layout::QUIT_BUTTON.x + layout::QUIT_BUTTON.width / 2,
                                     layout::QUIT_BUTTON.y + layout::QUIT_BUTTON.height / 2, drawn);
  ASSERT_TRUE(desktop->click(quit));
  ASSERT_TRUE(desktop->click(quit));
  EXPECT_TRUE(waitFor([] { return !desktop->program.running(); }, 5000))
      << "two clicks on QUIT at " << quit.x() << "," << quit.y() << " did not quit";
  EXPECT_EQ(fileText(file), saved) << "the place shown at scale 2 was saved";

  ASSERT_TRUE(sway->output("scale 1"));
  ASSERT_TRUE(desktop->startRadio()) << desktop->failure;
  QRect back;
  EXPECT_TRUE(waitFor(
      [&] {
        back = desktop->radio();
        return back == before;
      },
      5000))
      << "back at scale 1 the radio shows at " << back.x() << "," << back.y() << " " << back.width()
      << "x" << back.height() << ", not " << before.x() << "," << before.y();
}

// A HiDPI laptop panel (2560 x 1600 at 200 %: 1280 x 800 points) and a monitor at 100 % right
// of it: in the desktop's pixels the monitor's range (from 1280) overlaps the panel's (to 2560).
// A radio left on the monitor, there in the shared range, comes back on the monitor.
TEST_P(WaylandOverlay, ARadioLeftOnTheMonitorOfAMixedPairComesBackThere) {
  const auto* sway = dynamic_cast<const Sway*>(desktop->compositor.get());
  if (!sway) GTEST_SKIP() << "outputs are made on sway";
  ASSERT_TRUE(sway->swaymsg("create_output"));
  // Both placed: sway would put the one without a place right of the other.
  ASSERT_TRUE(sway->output("resolution 2560x1600 position 0 0 scale 2"));
  ASSERT_TRUE(sway->swaymsg(
      "output HEADLESS-2 resolution 1920x1080 position 1280 0 scale 1 bg '#ffffff' solid_color"));
  const QSize layoutSize(1280 + 1920, 1080);
  const QPoint monitorAt(1280, 0);
  // Where the radio shows on the monitor. sway 1.7 leaves stale pictures of a layer surface
  // moved on this output behind; a new background, once it shows, has repainted all of it.
  int backgrounds = 0;
  auto monitorPicture = [&] {
    const QColor background = ++backgrounds % 2 ? QColor(0xf4, 0xf4, 0xf4) : QColor(Qt::white);
    QImage shot;
    if (!sway->swaymsg("output HEADLESS-2 bg '" + background.name().toStdString() +
                       "' solid_color")) {
      return shot;
    }
    waitFor(
        [&] {
          shot = sway->screenshotOf("HEADLESS-2");
          return !shot.isNull() && QColor(shot.pixel(2, 2)) == background;
        },
        3000);
    return shot;
  };
  auto onMonitor = [&] { return radioOnScreen(monitorPicture()); };

  // Put on the monitor, clear of the panel's pixels, by a file of an earlier version.
  desktop->program.stop();
  const std::string file = desktop->program.positionFile();
  std::ofstream(file, std::ios::trunc) << R"({"x":2700,"y":300})";
  ASSERT_TRUE(desktop->startRadio()) << desktop->failure;
  // Nothing has moved on the new output yet: its picture is current without a repaint.
  QRect there;
  ASSERT_TRUE(waitFor(
      [&] {
        there = radioOnScreen(sway->screenshotOf("HEADLESS-2"));
        // The box's top is the antenna tip's, 2 points below the window's.
        return (there.topLeft() - QPoint(2700 - 1280, 300 + 2)).manhattanLength() <= 2;
      },
      10000))
      << "the radio shows on the monitor at " << there.x() << "," << there.y();

  // Dragged about 600 points left, still on the monitor, to where its grip is in the panel's
  // pixels too (x + 120 < 2560). A drag on a layer surface may lose a step of motion while the
  // radio's UI thread is late; the place it ended at is the one the file must name.
  const QPoint grip =
      Desktop::onBox(there, layout::RADIO_W / 2, layout::ANTENNA_ZONE_H + 88) + monitorAt;
  std::string steps =
      "move " + std::to_string(grip.x()) + " " + std::to_string(grip.y()) + " press";
  for (int step = 0; step < 5; ++step) steps += " by -125 0";
  ASSERT_TRUE(sway->pointerOver(layoutSize, steps + " release"));
  std::string saved;
  QRect dragged;
  ASSERT_TRUE(waitFor(
      [&] {
        saved = fileText(file);
        int x = 0, y = 0;
        if (std::sscanf(saved.c_str(), R"({"x":%d,"y":%d)", &x, &y) != 2) return false;
        dragged = onMonitor();
        return saved.find(R"(,"output":"HEADLESS-2"})") != std::string::npos &&
               x + kWindowW / 2 < 2560 && dragged.topLeft() == QPoint(x - 1280, y + 2);
      },
      5000))
      << "dragged to " << dragged.x() << "," << dragged.y() << ", the file says " << saved << ": "
      << desktop->program.errors();
  monitorPicture().save(QString(KESTREL_ARTIFACT_DIR) + "/sway-mixed-dragged.png");

  desktop->program.stop();
  ASSERT_TRUE(desktop->startRadio()) << desktop->failure;
  QRect back;
  EXPECT_TRUE(waitFor(
      [&] {
        back = onMonitor();
        return back == dragged;
      },
      10000))
      << "after the restart the radio shows on the monitor at " << back.x() << "," << back.y()
      << " " << back.width() << "x" << back.height();
  monitorPicture().save(QString(KESTREL_ARTIFACT_DIR) + "/sway-mixed-restarted.png");
  EXPECT_EQ(fileText(file), saved);

  EXPECT_TRUE(sway->swaymsg("output HEADLESS-2 disable"));
  EXPECT_TRUE(sway->output("resolution 1920x1080 position 0 0 scale 1"));
}

INSTANTIATE_TEST_SUITE_P(Desktops, WaylandOverlay, ::testing::Values("sway", "kwin"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace kestrel::testing
