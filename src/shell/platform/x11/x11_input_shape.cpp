// X11: the input shape (SHAPE 1.1) through Qt's own Display. Xlib and Qt's xcb share that
// connection's request stream, so a shape sent here reaches the server after every request
// Qt made before it for the window; a second connection could overtake Qt's map or
// re-creation of the window and shape a window that is about to go.
//
// Under XWayland, mutter 43 gives the window's surface the input region of its Wayland state
// (none, so the whole window) with every frame XWayland commits, and puts the X input shape
// back only when it has seen the shape change since the last frame; a shape sent again
// unchanged it ignores. A renewal therefore sends the shape changed by the least it can: every
// other time without the rectangle's top-left pixel. A round trip then has the change with the
// server before the frame's content follows it.
#include <QGuiApplication>
// Xlib after Qt: its macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include "shell/platform/input_shape.h"
#include "shell/platform/x11/x11_xwayland.h"

namespace kestrel::shell {
namespace {

Display* qtDisplay() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->display() : nullptr;
}

class X11InputShape : public InputShape {
 public:
  X11InputShape(Display* display, bool forgottenWithEachFrame)
      : display_(display), forgottenWithEachFrame_(forgottenWithEachFrame) {}

  Result<void> set(std::uintptr_t nativeWindow, const InputRegion& region) override {
    return send(nativeWindow, region, false);
  }

  bool forgottenWithEachFrame() const override { return forgottenWithEachFrame_; }

  Result<void> renew(std::uintptr_t nativeWindow, const InputRegion& region) override {
    if (!forgottenWithEachFrame_) return {};
    cornerLeftOut_ = !cornerLeftOut_;
    if (auto sent = send(nativeWindow, region, cornerLeftOut_); !sent) return sent;
    XSync(display_, False);
    return {};
  }

 private:
  Result<void> send(std::uintptr_t nativeWindow, const InputRegion& region, bool cornerLeftOut) {
    const auto window = static_cast<Window>(nativeWindow);
    if (window == None) return fail("the window has no native window yet");
    switch (region.kind) {
      case InputRegion::Kind::Whole:
        // No input shape: the window's bounding shape decides, which is the radio's outline
        // while no compositing manager runs and the whole window otherwise.
        XShapeCombineMask(display_, window, ShapeInput, 0, 0, None, ShapeSet);
        break;
      case InputRegion::Kind::Nothing:
        XShapeCombineRectangles(display_, window, ShapeInput, 0, 0, nullptr, 0, ShapeSet, YXBanded);
        break;
      case InputRegion::Kind::Rect: {
        // The server intersects it with the bounding shape, so without a compositor only the
        // outline's pixels of the rectangle take the mouse, as only they show.
        const auto x = static_cast<short>(region.x), y = static_cast<short>(region.y);
        const auto width = static_cast<unsigned short>(region.width),
                   height = static_cast<unsigned short>(region.height);
        if (cornerLeftOut && width > 1 && height > 1) {
          // The same rectangle less its top-left pixel, in y-x bands.
          XRectangle rects[] = {
              {static_cast<short>(x + 1), y, static_cast<unsigned short>(width - 1), 1},
              {x, static_cast<short>(y + 1), width, static_cast<unsigned short>(height - 1)}};
          XShapeCombineRectangles(display_, window, ShapeInput, 0, 0, rects, 2, ShapeSet, YXBanded);
        } else {
          XRectangle rect{x, y, width, height};
          XShapeCombineRectangles(display_, window, ShapeInput, 0, 0, &rect, 1, ShapeSet, YXBanded);
        }
        break;
      }
    }
    XFlush(display_);
    return {};
  }

  Display* display_;
  const bool forgottenWithEachFrame_;
  bool cornerLeftOut_ = false;
};

}  // namespace

std::unique_ptr<InputShape> make_input_shape(bool waylandSession) {
  Display* display = qtDisplay();
  if (!display) return nullptr;
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XShapeQueryExtension(display, &eventBase, &errorBase) ||
      !XShapeQueryVersion(display, &major, &minor)) {
    return nullptr;
  }
  // Input shapes came with SHAPE 1.1.
  if (major < 1 || (major == 1 && minor < 1)) return nullptr;
  return std::make_unique<X11InputShape>(display, is_xwayland(display, waylandSession));
}

}  // namespace kestrel::shell
