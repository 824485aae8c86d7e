// The overlay's stack guard on a real X server without a window manager: a stand-in game,
// a window marked as managed, raises itself over the overlay again and again. The guard
// answers each raise, past twenty a second by waiting for the second's end, so the overlay
// ends on top however often the game raises itself.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <memory>

#include "shell/platform/overlay_window_setup.h"
#include "support/desktops/private_x_server.h"
#include "support/program/qt_wait.h"
// Xlib last.
#include "support/desktops/x11_rig.h"

namespace kestrel::shell {
namespace {

using kestrel::testing::waitFor;

class StackGuardTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = new kestrel::testing::PrivateXServer;
    ASSERT_TRUE(server->running());
    qputenv("DISPLAY", QByteArray::fromStdString(server->name()));
    static int argc = 3;
    static char name[] = "stack-guard-test", option[] = "-platform", platform[] = "xcb";
    static char* argv[] = {name, option, platform, nullptr};
    new QApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete qApp;  // before its display goes
    delete server;
  }

  void SetUp() override {
    overlay.setWindowFlags(Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
    overlay.resize(240, 620);
    overlay.show();
    ASSERT_TRUE(waitFor([&] { return overlay.isVisible() && overlay.winId(); }));
    guard = keep_overlay_on_top([this] { return overlay.winId(); });
    game = XCreateSimpleWindow(x.get(), DefaultRootWindow(x.get()), 0, 0, 800, 600, 0, 0, 0);
    // What a window manager puts on the windows it manages: the guard's test for "managed".
    const Atom wmState = XInternAtom(x.get(), "WM_STATE", False);
    const long normal[2] = {1, 0};
    XChangeProperty(x.get(), game, wmState, wmState, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(normal), 2);
    XMapRaised(x.get(), game);
    XSync(x.get(), False);
  }

  // Whether the overlay lies above the game in the stack of top-level windows.
  bool overlayAbove() {
    Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    XQueryTree(x.get(), DefaultRootWindow(x.get()), &root, &parent, &children, &count);
    int overlayAt = -1, gameAt = -1;
    for (unsigned i = 0; i < count; ++i) {
      if (children[i] == static_cast<Window>(overlay.winId())) overlayAt = int(i);
      if (children[i] == game) gameAt = int(i);
    }
    if (children) XFree(children);
    return overlayAt > gameAt && gameAt >= 0;
  }

  static kestrel::testing::PrivateXServer* server;
  kestrel::testing::DisplayPtr x = kestrel::testing::openDisplay(server->name());
  QWidget overlay;
  std::unique_ptr<OverlayStackGuard> guard;
  Window game = 0;
};

kestrel::testing::PrivateXServer* StackGuardTest::server = nullptr;

TEST_F(StackGuardTest, AGameThatRaisesItselfTwentyOneTimesInItsFirstSecondEndsBelow) {
  ASSERT_TRUE(waitFor([&] { return overlayAbove(); }, 3000)) << "the game's first map";
  for (int raise = 1; raise <= 21; ++raise) {
    XRaiseWindow(x.get(), game);
    XSync(x.get(), False);
    ASSERT_FALSE(overlayAbove()) << raise;
    // The twenty-first waits for the end of the guard's second, well within two.
    ASSERT_TRUE(waitFor([&] { return overlayAbove(); }, 2000)) << "raise " << raise;
  }
}

}  // namespace
}  // namespace kestrel::shell
