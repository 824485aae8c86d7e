// X11: the cursor through XQueryPointer on a connection of the poller's own, so that 60
// queries a second never wait on, or wake, the UI thread's connection.
#include <X11/Xlib.h>

#include <memory>

#include "shell/platform/cursor_locator.h"
#include "shell/platform/x11/x11_display.h"

namespace kestrel::shell {
namespace {

class X11CursorLocator : public CursorLocator {
 public:
  Result<CursorPoint> locate() override {
    // Opened on first use, on the thread that polls; reopened if it ever failed to open.
    if (!display_) display_.reset(XOpenDisplay(nullptr));
    if (!display_) return fail("cannot open the X display");
    Window root = None, child = None;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int buttons = 0;
    if (!XQueryPointer(display_.get(), DefaultRootWindow(display_.get()), &root, &child, &rootX,
                       &rootY, &windowX, &windowY, &buttons)) {
      return fail("the cursor is on another screen");
    }
    return CursorPoint{static_cast<double>(rootX), static_cast<double>(rootY)};
  }

 private:
  DisplayPtr display_;
};

}  // namespace

std::unique_ptr<CursorLocator> make_cursor_locator() {
  return std::make_unique<X11CursorLocator>();
}

}  // namespace kestrel::shell
