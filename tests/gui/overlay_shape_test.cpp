// The overlay cut to the radio's outline where no compositing manager blends the desktop: the
// outline's pixels, and the window's shape on a private X server with no compositor, then
// with a stand-in compositor (an owner of _NET_WM_CM_S0) coming and going.
#include "shell/window/overlay_shape.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <QWidget>

#include "shell/platform/x11/x11_compositing_watch.h"
#include "support/desktops/x_session.h"
#include "support/program/qt_wait.h"
// Xlib last.
#include <X11/extensions/shape.h>

#include "support/desktops/x_probe.h"

namespace kestrel::shell {
namespace {

using kestrel::testing::XProbe;
using kestrel::testing::XSession;

QPainterPath rectPath(const QRectF& r) {
  QPainterPath path;
  path.addRect(r);
  return path;
}

TEST(OutlineRegion, IsTheOutlinesPixelsClippedToTheWindow) {
  struct Case {
    const char* what;
    QPainterPath outline;
    QRegion region;
  };
  // Two disjoint rectangles must stay two: a bounding box would give 30 x 20 and let the gap from
  // x = 10 to 19 show.
  QPainterPath twoParts = rectPath({0, 0, 10, 10});
  twoParts.addRect(20, 0, 10, 20);
  // The window is 100 x 100, so rows 0 to 99 exist. An outline from y = 90 with height 40 keeps 10
  // rows, and one that starts at y = 100 keeps none.
  const Case cases[] = {
      {"a body", rectPath({10, 20, 30, 40}), QRegion(10, 20, 30, 40)},
      {"two parts", twoParts, QRegion(0, 0, 10, 10) + QRegion(20, 0, 10, 20)},
      {"partly below the window", rectPath({0, 90, 50, 40}), QRegion(0, 90, 50, 10)},
      {"wholly below the window", rectPath({0, 100, 50, 40}), QRegion()},
      {"empty", QPainterPath(), QRegion()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OverlayShape::regionOf(c.outline, QSize(100, 100)), c.region) << c.what;
  }
}

// What of a 100 x 100 window its bounding shape lets show, as the X server holds it: none
// when the window has no shape (all of it shows).
std::optional<QRegion> shownPart(Display* display, Window window) {
  Bool shaped = False, clipShaped = False;
  int x = 0, y = 0, cx = 0, cy = 0;
  unsigned w = 0, h = 0, cw = 0, ch = 0;
  // A failed query gives the same answer as a window without a shape. A shape with no rectangles
  // still counts as shaped, so it comes back as an empty region and not as nullopt; the tests rely
  // on that difference.
  if (!XShapeQueryExtents(display, window, &shaped, &x, &y, &w, &h, &clipShaped, &cx, &cy, &cw,
                          &ch) ||
      !shaped) {
    return std::nullopt;
  }
  int count = 0, ordering = 0;
  XRectangle* rects = XShapeGetRectangles(display, window, ShapeBounding, &count, &ordering);
  QRegion shown;
  for (int i = 0; i < count; ++i)
    shown += QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
  if (rects) XFree(rects);
  // A bounding shape may reach past the window's edges, where nothing shows, so the sum is clipped
  // to the window before it is compared.
  return shown & QRect(0, 0, 100, 100);
}

class OverlayShapeOnX : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    session = new XSession({.windowManager = XSession::WindowManager::Absent});
    ASSERT_TRUE(session->ok());
    // DISPLAY has to be set before the QApplication is built, since Qt's xcb platform connects at
    // that moment. The arguments are static because QApplication keeps referring to them for its
    // whole life.
    qputenv("DISPLAY", QByteArray::fromStdString(session->display()));
    static int argc = 3;
    static char name[] = "overlay-shape-test", option[] = "-platform", platform[] = "xcb";
    static char* argv[] = {name, option, platform, nullptr};
    new QApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete qApp;  // before its display goes
    delete session;
  }

  void SetUp() override {
    ASSERT_TRUE(x.ok());
    window.setAttribute(Qt::WA_TranslucentBackground);
    window.setWindowFlags(Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    // The size must match the 100 x 100 that shownPart() clips to.
    window.setFixedSize(100, 100);
    window.show();
    ASSERT_TRUE(testing::waitFor([&] { return x.viewable(native()); }));
  }

  Window native() { return static_cast<Window>(window.winId()); }
  // Polls until the server's shape equals `wanted`: nullopt waits for no shape at all, an empty
  // region for a shape that hides everything.
  bool shownBecomes(const std::optional<QRegion>& wanted) {
    return testing::waitFor([&] { return shownPart(x.get(), native()) == wanted; });
  }

  static inline XSession* session = nullptr;
  XProbe x{session->display()};
  QWidget window;
  // The lambda given to `cut` reads this member at each call, so a test assigns a new path and
  // then calls refresh(). `cut` is declared last because it refers to the members above it, which
  // are thus built before it and destroyed after it.
  QPainterPath outline = rectPath({10, 20, 30, 40});
  std::unique_ptr<CompositingWatch> compositing = make_x11_compositing_watch(session->display());
  OverlayShape cut{window, *compositing, [this] { return outline; }};
};

TEST_F(OverlayShapeOnX, WithoutACompositorOnlyTheOutlineShowsAndNothingWhileItIsEmpty) {
  ASSERT_FALSE(compositing->compositing());
  EXPECT_TRUE(shownBecomes(QRegion(10, 20, 30, 40)));

  outline = QPainterPath();  // the radio slid out of the window
  cut.refresh();
  EXPECT_TRUE(shownBecomes(QRegion())) << "an empty cut must not mean the whole window";

  outline = rectPath({0, 50, 100, 50});
  cut.refresh();
  EXPECT_TRUE(shownBecomes(QRegion(0, 50, 100, 50)));
}

TEST_F(OverlayShapeOnX, ACompositorGetsTheWholeWindowAndItsGoingCutsItAgain) {
  ASSERT_TRUE(shownBecomes(QRegion(10, 20, 30, 40)));

  // The window is never mapped; it exists just to own the selection.
  Window compositor = XCreateSimpleWindow(x.get(), x.root(), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(x.get(), x.atom("_NET_WM_CM_S0"), compositor, CurrentTime);
  XSync(x.get(), False);
  EXPECT_TRUE(shownBecomes(std::nullopt)) << "still cut with a compositor running";
  EXPECT_TRUE(compositing->compositing());

  // The X server clears a selection when its owner window is destroyed, so no explicit release is
  // needed here.
  XDestroyWindow(x.get(), compositor);  // the compositor ends
  XSync(x.get(), False);
  EXPECT_TRUE(shownBecomes(QRegion(10, 20, 30, 40)));
  EXPECT_FALSE(compositing->compositing());
}

}  // namespace
}  // namespace kestrel::shell
