// The overlay cut to the radio's outline where no compositing manager blends the desktop: the
// outline's pixels, the X11 shaper on a private X server with no compositor, and a stand-in
// compositor (an owner of _NET_WM_CM_S0) coming and going.
#include "shell/window/overlay_shape.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <QWidget>

#include "shell/platform/x11/x11_window_shaper.h"
#include "support/qt_wait.h"
#include "support/x_session.h"
// Xlib last.
#include <X11/extensions/shape.h>

#include "support/x_probe.h"

namespace kestrel::shell {
namespace {

using kestrel::testing::XProbe;
using kestrel::testing::XSession;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

QPainterPath rectPath(const QRectF& r) {
  QPainterPath path;
  path.addRect(r);
  return path;
}

TEST(OutlinePixels, AreTheOutlineAtTheWindowsScaleClippedToTheWindow) {
  struct Case {
    const char* what;
    QPainterPath outline;
    qreal ratio;
    std::vector<PixelRect> pixels;
  };
  const Case cases[] = {
      {"at scale 1", rectPath({10, 20, 30, 40}), 1.0, {{10, 20, 30, 40}}},
      {"at scale 2", rectPath({10, 20, 30, 40}), 2.0, {{20, 40, 60, 80}}},
      {"partly below the window", rectPath({0, 90, 50, 40}), 1.0, {{0, 90, 50, 10}}},
      {"wholly below the window", rectPath({0, 100, 50, 40}), 1.0, {}},
      {"empty", QPainterPath(), 1.0, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OverlayShape::pixelsOf(c.outline, QSize(100, 100), c.ratio), c.pixels) << c.what;
  }
}

// A window's bounding shape as the X server holds it: none when it has its whole rectangle.
std::optional<std::vector<PixelRect>> boundingShape(Display* display, Window window) {
  Bool shaped = False, clipShaped = False;
  int x = 0, y = 0, cx = 0, cy = 0;
  unsigned w = 0, h = 0, cw = 0, ch = 0;
  if (!XShapeQueryExtents(display, window, &shaped, &x, &y, &w, &h, &clipShaped, &cx, &cy, &cw,
                          &ch) ||
      !shaped) {
    return std::nullopt;
  }
  int count = 0, ordering = 0;
  XRectangle* rects = XShapeGetRectangles(display, window, ShapeBounding, &count, &ordering);
  std::vector<PixelRect> out;
  for (int i = 0; i < count; ++i)
    out.push_back({rects[i].x, rects[i].y, rects[i].width, rects[i].height});
  if (rects) XFree(rects);
  return out;
}

class OverlayShapeOnX : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    session = new XSession({.windowManager = false});
    ASSERT_TRUE(session->ok());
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
    window.setFixedSize(100, 100);
    window.show();
    ASSERT_TRUE(testing::waitFor([&] { return x.viewable(native()); }));
  }

  Window native() { return static_cast<Window>(window.winId()); }
  std::optional<std::vector<PixelRect>> shape() { return boundingShape(x.get(), native()); }
  bool shapeBecomes(const std::optional<std::vector<PixelRect>>& wanted) {
    return testing::waitFor([&] { return shape() == wanted; });
  }

  static inline XSession* session = nullptr;
  XProbe x{session->display()};
  QWidget window;
  QPainterPath outline = rectPath({10, 20, 30, 40});
  std::unique_ptr<WindowShaper> shaper = make_x11_window_shaper(session->display());
  OverlayShape cut{window, *shaper, [this] { return outline; }};
};

TEST_F(OverlayShapeOnX, WithoutACompositorOnlyTheOutlineShowsAndNothingWhileItIsEmpty) {
  ASSERT_FALSE(shaper->compositing());
  EXPECT_TRUE(shapeBecomes(std::vector<PixelRect>{{10, 20, 30, 40}}));

  outline = QPainterPath();  // the radio slid out of the window
  cut.refresh();
  EXPECT_TRUE(shapeBecomes(std::vector<PixelRect>{}))
      << "an empty cut must not mean the whole window";

  outline = rectPath({0, 50, 100, 50});
  cut.refresh();
  EXPECT_TRUE(shapeBecomes(std::vector<PixelRect>{{0, 50, 100, 50}}));
}

TEST_F(OverlayShapeOnX, ACompositorGetsTheWholeWindowAndItsGoingCutsItAgain) {
  ASSERT_TRUE(shapeBecomes(std::vector<PixelRect>{{10, 20, 30, 40}}));

  Window compositor = XCreateSimpleWindow(x.get(), x.root(), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(x.get(), x.atom("_NET_WM_CM_S0"), compositor, CurrentTime);
  XSync(x.get(), False);
  EXPECT_TRUE(shapeBecomes(std::nullopt)) << "still cut with a compositor running";
  EXPECT_TRUE(shaper->compositing());

  XDestroyWindow(x.get(), compositor);  // the compositor ends
  XSync(x.get(), False);
  EXPECT_TRUE(shapeBecomes(std::vector<PixelRect>{{10, 20, 30, 40}}));
  EXPECT_FALSE(shaper->compositing());
}

}  // namespace
}  // namespace kestrel::shell
