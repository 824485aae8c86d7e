// kestrel-radio on GNOME's own shell (gnome-shell, headless, XWayland) over a native Wayland
// window full screen that has the focus, as over a game: the shell offers no layer shell, so
// the radio is an X11 window on XWayland; it must show above the game, a click on its PTT key
// must key it at the development server while the game keeps its keyboard, and a click beside
// it must reach the game. The pointer and keyboard are a remote user's (mutter's RemoteDesktop).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPoint>
#include <filesystem>
#include <string>
#include <vector>

#include "panel/ui/faceplate/faceplate_layout.h"
#include "support/desktops/mutter_session.h"
#include "support/desktops/wayland_game.h"
#include "support/program/qt_wait.h"
#include "support/program/radio_program.h"
// Xlib last.
#include "support/desktops/x_probe.h"

namespace kestrel::testing {
namespace {

namespace layout = panel::layout;

constexpr unsigned kKeyA = 30, kLeftShift = 42;  // evdev codes

class GnomeShellProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "gnome-shell-program-test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    if (!std::filesystem::exists(MutterSession::kGnomeShell)) return;
    program = new RadioProgram;
    if (const std::string why = program->failure(); !why.empty()) return fail(why);
    session = new MutterSession(MutterSession::Shell::GnomeShell);
    if (!session->ok()) return fail(session->failure());
    game = new WaylandGame(session->environment());
    if (!game->says("ready", 20000)) return fail("the game never showed: " + game->transcript());
    // The remote keyboard and pointer join the seat with their first event, which they do
    // not deliver; the game then has the focus.
    if (!session->tap(kLeftShift) || !session->moveTo(100, 100) ||
        !waitFor([] { return game->hasFocus(); }, 10000)) {
      return fail("the game did not get the focus: " + game->transcript());
    }
    std::vector<std::string> env;
    const QProcessEnvironment desktop = session->environment();
    for (const char* entry : {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"}) {
      env.push_back(std::string(entry) + "=" + desktop.value(entry).toStdString());
    }
    if (!program->start(env)) return fail("the program did not start");
    // XWayland here admits only the holders of its authority file.
    qputenv("XAUTHORITY", session->xauthority().toUtf8());
    x = new XProbe(session->display());
    if (!x->ok()) return fail("XWayland at " + session->display() + " refuses the test");
    if (!waitFor([] { return (window = radioWindow()) != None; }, 20000)) {
      return fail("the radio's window never showed: " + program->errors());
    }
    if (!waitFor([] { return program->onTheAir(); }, 20000)) {
      return fail("the radio never got on the air: " + program->errors());
    }
  }
  static void TearDownTestSuite() {
    delete x;
    delete program;
    delete game;
    delete session;
  }
  static void fail(const std::string& why) { failure = why; }

  void SetUp() override {
    if (!std::filesystem::exists(MutterSession::kGnomeShell)) {
      GTEST_SKIP() << MutterSession::kGnomeShell << " is not installed";
    }
    ASSERT_TRUE(failure.empty()) << failure;
    ASSERT_TRUE(program->running()) << program->errors();
    game->forget();
  }

  // The overlay's window among the top-level windows of XWayland, or None.
  static Window radioWindow() {
    for (Window candidate : x->children(x->root())) {
      const XWindowAttributes a = x->attributes(candidate);
      if (a.width == 240 && a.height == 620 && a.map_state == IsViewable &&
          x->wmClass(candidate) == "kestrel-radio") {
        return candidate;
      }
    }
    return None;
  }
  // A point of the radio, in its own coordinates, on the monitor.
  static QPoint onRadio(int rx, int ry) {
    const auto [wx, wy] = x->position(window);
    return {wx + rx, wy + ry};
  }
  static QPoint ptt() {
    return onRadio(layout::HS_PTT.x + layout::HS_PTT.width / 2,
                   layout::HS_PTT.y + layout::HS_PTT.height / 2);
  }
  static bool clickAt(QPoint at) {
    const bool clicked = session->moveTo(at.x(), at.y()) && session->click();
    runLoopFor(300);
    return clicked;
  }

  static inline RadioProgram* program = nullptr;
  static inline MutterSession* session = nullptr;
  static inline WaylandGame* game = nullptr;
  static inline XProbe* x = nullptr;
  static inline Window window = None;
  static inline std::string failure;
};

TEST_F(GnomeShellProgram, ShowsAsAnX11WindowBottomRightWhileTheGameKeepsTheFocus) {
  EXPECT_THAT(program->errors(), ::testing::HasSubstr("the overlay is an X11 window on XWayland"));
  const auto [wx, wy] = x->position(window);
  EXPECT_GT(wx, 1920 - 240 - 40) << "at " << wx << "," << wy;
  EXPECT_GT(wy, 1080 - 620 - 40) << "at " << wx << "," << wy;
  EXPECT_LE(wx + 240, 1920);
  EXPECT_LE(wy + 620, 1080);
  EXPECT_TRUE(game->hasFocus()) << game->transcript();
}

TEST_F(GnomeShellProgram, AClickOnPttKeysTheRadioAndTheGameKeepsItsKeyboard) {
  ASSERT_TRUE(clickAt(ptt()));
  EXPECT_TRUE(waitFor([] { return program->talking(); }, 5000))
      << "the PTT key did not key the radio: " << program->errors();
  EXPECT_FALSE(game->lines().join(" ").contains("press"))
      << "the click went through to the game: " << game->transcript();
  ASSERT_TRUE(session->tap(kKeyA));
  EXPECT_TRUE(game->says("key 38", 3000)) << "the game lost its keyboard: " << game->transcript();
  ASSERT_TRUE(clickAt(ptt()));
  EXPECT_TRUE(waitFor([] { return !program->talking(); }, 5000))
      << "the PTT key did not unkey the radio";
}

TEST_F(GnomeShellProgram, AClickBesideTheRadioReachesTheGame) {
  // Right of the chassis and below it, inside the window's rectangle.
  for (const QPoint beside : {onRadio(layout::RADIO_W + 10, 300), onRadio(100, 612)}) {
    ASSERT_TRUE(clickAt(beside));
    EXPECT_TRUE(game->says(QString("press %1 %2").arg(beside.x()).arg(beside.y()), 3000))
        << "swallowed at " << beside.x() << "," << beside.y() << ": " << game->transcript();
  }
}

}  // namespace
}  // namespace kestrel::testing
