// X11: the input shape (SHAPE 1.1) through Qt's own Display. Xlib and Qt's xcb share that
// connection's request stream, so a shape sent here reaches the server after every request
// Qt made before it for the window; a second connection could overtake Qt's map or
// re-creation of the window and shape a window that is about to go.
#include <QGuiApplication>
// Xlib after Qt: its macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include "shell/platform/input_shape.h"

namespace kestrel::shell {
namespace {

Display* qtDisplay() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->display() : nullptr;
}

class X11InputShape : public InputShape {
 public:
  explicit X11InputShape(Display* display) : display_(display) {}

  Result<void> set(std::uintptr_t nativeWindow, const InputRegion& region) override {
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
        XRectangle rect{static_cast<short>(region.x), static_cast<short>(region.y),
                        static_cast<unsigned short>(region.width),
                        static_cast<unsigned short>(region.height)};
        XShapeCombineRectangles(display_, window, ShapeInput, 0, 0, &rect, 1, ShapeSet, YXBanded);
        break;
      }
    }
    XFlush(display_);
    return {};
  }

 private:
  Display* display_;
};

}  // namespace

std::unique_ptr<InputShape> make_input_shape() {
  Display* display = qtDisplay();
  if (!display) return nullptr;
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XShapeQueryExtension(display, &eventBase, &errorBase) ||
      !XShapeQueryVersion(display, &major, &minor)) {
    return nullptr;
  }
  // Input shapes came with SHAPE 1.1.
  if (major < 1 || (major == 1 && minor < 1)) return nullptr;
  return std::make_unique<X11InputShape>(display);
}

}  // namespace kestrel::shell
