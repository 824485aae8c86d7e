// The real kestrel-radio on a desktop of the test's own (Xvfb, openbox or i3, and trayer where
// the tray is needed), seen from the X server's side: where the window goes and comes back,
// dragging it and quitting it, its window states through focus changes, the tray, staying
// above a full-screen window, and the one-line failure without a display.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "support/desktops/x_session.h"
#include "support/program/qt_wait.h"
// Xlib last.
#include "support/desktops/x_probe.h"

namespace kestrel::testing {
namespace {

using ::testing::HasSubstr;

constexpr const char* kStates[] = {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY",
                                   "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"};

// The overlay on the session, with its own configuration directory.
class Overlay {
 public:
  Overlay(const XSession& session, const QString& configHome) {
    QProcessEnvironment env = session.environment();
    env.insert("XDG_CONFIG_HOME", configHome);
    process_.setProcessEnvironment(env);
    process_.start(KESTREL_RADIO_BINARY, {});
    process_.waitForStarted(5000);
  }
  ~Overlay() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) process_.kill();
  }
  long pid() const { return process_.processId(); }
  QProcess& process() { return process_; }
  // Everything the overlay wrote to standard error so far.
  std::string errors() {
    errors_ += process_.readAllStandardError().toStdString();
    return errors_;
  }

 private:
  QProcess process_;
  std::string errors_;
};

struct DesktopSession : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(session.ok()) << "Xvfb did not start";
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE(waitFor([&] { return x.windowManagerReady(); }, 10000)) << "openbox did not start";
  }

  // Starts the overlay and waits for its window to show.
  std::unique_ptr<Overlay> start() {
    auto overlay = std::make_unique<Overlay>(session, config.path());
    const bool shown = waitFor([&] { return shownWindow(*overlay) != None; }, 20000);
    EXPECT_TRUE(shown) << "the overlay never showed its window: " << overlay->errors();
    // Start-up ends with the window states applied from the event loop.
    waitFor([&] { return shown && x.hasState(shownWindow(*overlay), "_NET_WM_STATE_SKIP_PAGER"); },
            5000);
    return overlay;
  }
  Window shownWindow(Overlay& overlay) {
    Window window = x.overlayOf(overlay.pid());
    return window != None && x.viewable(window) ? window : None;
  }
  QString positionFile() const {
    return config.path() + "/net.kestrelradio.overlay/window-position.json";
  }
  std::string readPositionFile() const {
    QFile file(positionFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "";
  }
  void writePositionFile(const char* text) {
    QDir().mkpath(config.path() + "/net.kestrelradio.overlay");
    QFile file(positionFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
  bool xdotool(const QStringList& args) { return session.run("xdotool", args); }
  // A click as a hand makes it: the pointer arrives, rests a moment, then presses.
  bool clickAt(int atX, int atY) {
    // No --sync: it waits for motion forever when the pointer is already there.
    if (!xdotool({"mousemove", QString::number(atX), QString::number(atY)})) return false;
    QThread::msleep(150);
    return xdotool({"click", "1"});
  }
  void expectAllStates(Window window, const char* when) {
    for (const char* state : kStates)
      EXPECT_TRUE(x.hasState(window, state)) << state << " " << when;
  }

  explicit DesktopSession(XSession::Options options = {}) : session(options) {}

  XSession session;
  XProbe x{session.display()};
  QTemporaryDir config;
};

TEST_F(DesktopSession, TheFirstRunGoesBottomRightAndAMovedWindowComesBackThere) {
  {
    auto overlay = start();
    const Window window = shownWindow(*overlay);
    // 1920 x 1080 without panels: 12 points in from the bottom-right corner.
    EXPECT_EQ(x.position(window), std::make_pair(1920 - 12 - 240, 1080 - 12 - 620));
    // The placement itself was saved, with the name of the X server's one output; a move after
    // the throttle's half second is too.
    EXPECT_TRUE(waitFor(
        [&] { return readPositionFile() == R"({"x":1668,"y":448,"output":"screen"})"; }, 5000))
        << readPositionFile();
    QThread::msleep(600);
    ASSERT_TRUE(xdotool({"windowmove", QString::number(window), "300", "200"}));
    EXPECT_TRUE(waitFor(
        [&] { return readPositionFile() == R"({"x":300,"y":200,"output":"screen"})"; }, 5000))
        << readPositionFile();
  }
  auto again = start();
  EXPECT_EQ(x.position(shownWindow(*again)), std::make_pair(300, 200));
  EXPECT_EQ(again->errors().find("[window]"), std::string::npos) << again->errors();
}

TEST_F(DesktopSession, ASavedPositionOffEveryDisplayFallsBackWithItsLine) {
  writePositionFile(R"({"x":5000,"y":200})");
  auto overlay = start();
  EXPECT_EQ(x.position(shownWindow(*overlay)), std::make_pair(1668, 448));
  const std::string line =
      "[window] saved position is off every attached display; falling back to bottom-right\n";
  // The line may still be on its way through the pipe.
  waitFor([&] { return overlay->errors().find(line) != std::string::npos; }, 5000);
  EXPECT_THAT(overlay->errors(), HasSubstr(line));
}

// A stand-in for a game: a window of the test's own, green, full screen and focused.
Window fullScreenGame(XProbe& x) {
  Window game = XCreateSimpleWindow(x.get(), x.root(), 0, 0, 800, 600, 0, 0, 0x00ff00);
  XSelectInput(x.get(), game, ButtonPressMask);
  Atom fullScreen = x.atom("_NET_WM_STATE_FULLSCREEN");
  XChangeProperty(x.get(), game, x.atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&fullScreen), 1);
  XStoreName(x.get(), game, "stand-in game");
  XMapWindow(x.get(), game);
  XSync(x.get(), False);
  return game;
}

// The whole screen as a PNG beside the test, for a person to look at.
void saveScreenshot(XProbe& x, const QString& name) {
  XImage* image = XGetImage(x.get(), x.root(), 0, 0, 1920, 1080, AllPlanes, ZPixmap);
  if (!image) return;
  QImage png(1920, 1080, QImage::Format_RGB32);
  for (int row = 0; row < 1080; ++row) {
    for (int column = 0; column < 1920; ++column) {
      png.setPixel(column, row, static_cast<QRgb>(XGetPixel(image, column, row)));
    }
  }
  XDestroyImage(image);
  QDir().mkpath(KESTREL_ARTIFACT_DIR);
  png.save(QString(KESTREL_ARTIFACT_DIR) + "/" + name + ".png");
}

int buttonPresses(XProbe& x, Window window) {
  XSync(x.get(), False);
  int presses = 0;
  XEvent event;
  while (XCheckTypedWindowEvent(x.get(), window, ButtonPress, &event)) ++presses;
  return presses;
}

TEST_F(DesktopSession, TheRadioStaysAboveAFocusedFullScreenWindowAndTakesClicks) {
  auto overlay = start();
  const Window radio = shownWindow(*overlay);
  const Window game = fullScreenGame(x);
  ASSERT_TRUE(waitFor([&] { return x.viewable(game) && x.attributes(game).width == 1920; }, 5000))
      << "openbox did not make the stand-in full screen";
  ASSERT_TRUE(xdotool({"windowactivate", "--sync", QString::number(game)}));
  ASSERT_TRUE(waitFor([&] { return x.focus() == game; }, 5000));
  QThread::msleep(300);  // let openbox finish restacking

  // Stacking: the radio above the game's frame.
  const std::vector<Window> stack = x.children(x.root());
  const auto radioAt = std::find(stack.begin(), stack.end(), radio);
  const auto gameAt = std::find(stack.begin(), stack.end(), x.topLevel(game));
  ASSERT_NE(radioAt, stack.end());
  EXPECT_GT(radioAt, gameAt) << "the game is stacked above the radio";
  // Pixels: the game shows around the radio, also inside the radio's window, where no
  // compositor blends its transparent surround (it would show black); the radio's LCD shows
  // at its place.
  EXPECT_EQ(x.pixel(100, 100), 0x00ff00u);
  EXPECT_EQ(x.pixel(1668 + 232, 448 + 300), 0x00ff00u) << "the radio sits in a black box";
  EXPECT_EQ(x.pixel(1668 + 4, 448 + 4), 0x00ff00u) << "the radio sits in a black box";
  const int lcdX = 1668 + 120, lcdY = 448 + 200;
  EXPECT_NE(x.pixel(lcdX, lcdY), 0x00ff00u) << "the game covers the radio";
  saveScreenshot(x, "radio-above-full-screen-game");

  // A click on a control operates it and leaves the game its keyboard ("*" clears an entry
  // that is empty); a click on the radio beside its controls gives the radio the keyboard;
  // one beside the radio reaches the game, which gets its keyboard back.
  ASSERT_TRUE(clickAt(1668 + 52, 448 + 500));
  QThread::msleep(300);
  EXPECT_EQ(x.focus(), game) << "a click on a control took the game's keyboard";
  ASSERT_TRUE(clickAt(lcdX, lcdY));
  EXPECT_TRUE(waitFor([&] { return x.focus() == radio; }, 5000));
  EXPECT_EQ(buttonPresses(x, game), 0);
  ASSERT_TRUE(clickAt(100, 100));
  EXPECT_TRUE(waitFor([&] { return buttonPresses(x, game) == 1; }, 5000));
  EXPECT_TRUE(waitFor([&] { return x.focus() == game; }, 5000)) << "focus on " << x.focus();
  expectAllStates(radio, "with the game focused");

  // The window system's own hit test lets the clicks through: nothing polls the cursor.
  const QStringList threads = QDir(QString("/proc/%1/task").arg(overlay->pid()))
                                  .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  ASSERT_FALSE(threads.isEmpty());
  for (const QString& thread : threads) {
    QFile comm(QString("/proc/%1/task/%2/comm").arg(overlay->pid()).arg(thread));
    ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
    EXPECT_NE(comm.readAll().trimmed().toStdString(), "overlay-cursor");
  }
}

TEST_F(DesktopSession, DraggingTheChassisMovesTheWindowAndTwoQuitPressesEndTheProgram) {
  auto overlay = start();
  const Window radio = shownWindow(*overlay);
  const auto [x0, y0] = x.position(radio);

  // Press on the chassis (the speaker grille's row), move down and right, release.
  const int gx = x0 + 110, gy = y0 + 150;
  ASSERT_TRUE(xdotool({"mousemove", "--", QString::number(gx), QString::number(gy)}));
  QThread::msleep(200);
  ASSERT_TRUE(xdotool({"mousedown", "1"}));
  QThread::msleep(200);
  for (int step = 1; step <= 6; ++step) {
    ASSERT_TRUE(xdotool(
        {"mousemove", "--", QString::number(gx + 10 * step), QString::number(gy + 5 * step)}));
    QThread::msleep(100);
  }
  ASSERT_TRUE(xdotool({"mouseup", "1"}));
  EXPECT_TRUE(waitFor([&] { return x.position(radio) == std::make_pair(x0 + 60, y0 + 30); }, 5000))
      << "dragging the chassis did not move the window with the pointer";
  const auto [x1, y1] = x.position(radio);

  // QUIT, 56 x 26 at (24, 542) on the radio: the first press arms it, the second a second
  // later confirms.
  ASSERT_TRUE(clickAt(x1 + 52, y1 + 555));
  QThread::msleep(1000);
  EXPECT_EQ(overlay->process().state(), QProcess::Running) << "one press on QUIT ended it";
  ASSERT_TRUE(xdotool({"click", "1"}));
  ASSERT_TRUE(overlay->process().waitForFinished(5000)) << "two presses on QUIT did not end it";
  EXPECT_EQ(overlay->process().exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(overlay->process().exitCode(), 0) << overlay->errors();
}

TEST_F(DesktopSession, WithoutADisplayTheProgramFailsWithOneLine) {
  struct Case {
    const char* display;  // nullptr: not set
    std::string line;
  };
  for (const Case& c : {Case{nullptr, "no X display to connect to (DISPLAY is not set)"},
                        Case{":4242", "cannot connect to the X display \":4242\""}}) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    if (c.display) env.insert("DISPLAY", c.display);
    process.setProcessEnvironment(env);
    process.start(KESTREL_RADIO_BINARY, {});
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_EQ(process.readAllStandardError().toStdString(),
              "error while running the Kestrel radio overlay: " + c.line + "\n");
  }
}

// A tiling window manager that stacks its frames, override-redirect windows of its own, above
// a window that bypasses it: the radio must climb back above a game mapped after it, and
// never above a screen locker.
struct TilingSession : DesktopSession {
  TilingSession() : DesktopSession({.windowManager = XSession::WindowManager::I3}) {}
};

// A stand-in screen locker: red, full screen, bypassing the window manager, mapped on top.
Window screenLocker(XProbe& x) {
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = 0xff0000;
  Window locker = XCreateWindow(x.get(), x.root(), 0, 0, 1920, 1080, 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(x.get(), locker);
  XSync(x.get(), False);
  return locker;
}

TEST_F(TilingSession, TheRadioClimbsAboveAGameMappedAfterItButNeverAboveALocker) {
  auto overlay = start();
  const Window radio = shownWindow(*overlay);
  ASSERT_NE(radio, None);
  const auto [radioX, radioY] = x.position(radio);
  const int lcdX = radioX + 120, lcdY = radioY + 200;
  const Window game = fullScreenGame(x);
  ASSERT_TRUE(waitFor([&] { return x.viewable(game) && x.attributes(game).width == 1920; }, 5000))
      << "i3 did not make the stand-in full screen";
  EXPECT_TRUE(waitFor([&] { return x.pixel(lcdX, lcdY) != 0x00ff00u; }, 5000))
      << "the game covers the radio";
  EXPECT_EQ(x.pixel(radioX + 232, radioY + 300), 0x00ff00u) << "the radio sits in a black box";
  saveScreenshot(x, "radio-above-full-screen-game-i3");

  const Window locker = screenLocker(x);
  QThread::msleep(500);  // time enough for the radio to climb, were it to
  EXPECT_EQ(x.pixel(lcdX, lcdY), 0xff0000u) << "the radio climbed above the screen locker";
  XDestroyWindow(x.get(), locker);
  XSync(x.get(), False);
}

// The same desktop with a tray host.
struct TraySession : DesktopSession {
  TraySession() : DesktopSession({.trayHost = true}) {}
  void SetUp() override {
    DesktopSession::SetUp();
    ASSERT_TRUE(waitFor([&] { return x.trayReady(); }, 10000)) << "trayer did not start";
  }
  // The overlay's icon as trayer embedded it.
  Window trayIcon(Overlay& overlay) {
    std::vector<Window> pending = x.children(x.root());
    while (!pending.empty()) {
      Window window = pending.back();
      pending.pop_back();
      const XWindowAttributes a = x.attributes(window);
      if (x.wmClass(window) == "kestrel-radio" && a.map_state == IsViewable && a.width < 64 &&
          x.topLevel(window) != window &&
          x.property(window, "_NET_WM_PID", XA_CARDINAL) ==
              std::vector<unsigned long>{static_cast<unsigned long>(overlay.pid())}) {
        return window;
      }
      for (Window child : x.children(window)) pending.push_back(child);
    }
    return None;
  }
  // Opens the tray menu with a click on the icon and chooses the `n`th item.
  void choose(Overlay& overlay, int n) {
    const Window icon = trayIcon(overlay);
    ASSERT_NE(icon, None);
    auto [x0, y0] = x.position(icon);
    ASSERT_TRUE(clickAt(x0 + 5, y0 + 5));
    QThread::msleep(400);  // the menu pops up and grabs the keyboard
    QStringList keys = {"key", "--delay", "50"};
    for (int i = 0; i < n; ++i) keys << "Down";
    keys << "Return";
    ASSERT_TRUE(xdotool(keys));
  }
};

TEST_F(TraySession, TheIconsItemsHideShowResetAndQuit) {
  auto overlay = start();
  const Window radio = shownWindow(*overlay);
  ASSERT_TRUE(waitFor([&] { return trayIcon(*overlay) != None; }, 10000)) << "no tray icon";
  // The icon shows the application's image: the amber of its LCD somewhere in it.
  const auto [iconX, iconY] = x.position(trayIcon(*overlay));
  EXPECT_TRUE(waitFor(
      [&] {
        for (int dy = 0; dy < 22; ++dy) {
          for (int dx = 0; dx < 22; ++dx) {
            const unsigned long p = x.pixel(iconX + dx, iconY + dy);
            if ((p >> 16) > 0xc0 && ((p >> 8) & 0xff) > 0x80 && (p & 0xff) < 0x60) return true;
          }
        }
        return false;
      },
      5000))
      << "the tray icon has no image";
  saveScreenshot(x, "tray-icon");

  QThread::msleep(600);
  ASSERT_TRUE(xdotool({"windowmove", QString::number(radio), "300", "200"}));
  ASSERT_TRUE(waitFor([&] { return x.position(radio) == std::make_pair(300, 200); }, 5000));

  choose(*overlay, 2);  // Hide
  EXPECT_TRUE(waitFor([&] { return !x.viewable(radio); }, 5000));
  choose(*overlay, 1);  // Show: the same place, the same states
  EXPECT_TRUE(waitFor([&] { return x.viewable(radio); }, 5000));
  EXPECT_EQ(x.position(radio), std::make_pair(300, 200));
  expectAllStates(radio, "after hide and show");

  choose(*overlay, 3);  // Reset position
  EXPECT_TRUE(waitFor([&] { return x.position(radio) == std::make_pair(1668, 448); }, 5000));

  choose(*overlay, 2);  // Hide, then Quit: the hidden window's position is saved, status 0
  ASSERT_TRUE(waitFor([&] { return !x.viewable(radio); }, 5000));
  QFile::remove(positionFile());
  choose(*overlay, 5);  // Quit, past the Push-to-talk submenu
  ASSERT_TRUE(overlay->process().waitForFinished(10000)) << "Quit did not end the process";
  EXPECT_EQ(overlay->process().exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(overlay->process().exitCode(), 0);
  EXPECT_EQ(readPositionFile(), R"({"x":1668,"y":448,"output":"screen"})");
}

TEST_F(TraySession, TheFourWindowStatesHoldThroughFocusChangesHideAndShow) {
  auto overlay = start();
  const Window radio = shownWindow(*overlay);
  expectAllStates(radio, "after start");

  // The overlay activated by a click on it, then another window activated.
  ASSERT_TRUE(clickAt(1788, 648));
  ASSERT_TRUE(waitFor([&] { return x.focus() == radio; }, 5000));
  QThread::msleep(200);
  expectAllStates(radio, "after the overlay was activated");

  Window other = XCreateSimpleWindow(x.get(), x.root(), 0, 0, 400, 300, 0, 0, 0x336699);
  XMapWindow(x.get(), other);
  XSync(x.get(), False);
  ASSERT_TRUE(waitFor([&] { return x.viewable(other); }, 5000));
  ASSERT_TRUE(xdotool({"windowactivate", "--sync", QString::number(other)}));
  QThread::msleep(200);
  expectAllStates(radio, "after another window was activated");

  choose(*overlay, 2);
  ASSERT_TRUE(waitFor([&] { return !x.viewable(radio); }, 5000));
  choose(*overlay, 1);
  ASSERT_TRUE(waitFor([&] { return x.viewable(radio); }, 5000));
  QThread::msleep(200);
  expectAllStates(radio, "after hide and show");
}

}  // namespace
}  // namespace kestrel::testing
