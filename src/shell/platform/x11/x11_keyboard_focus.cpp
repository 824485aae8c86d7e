// X11: the input focus through Qt's own Display, so the requests are ordered with Qt's map
// and unmap of the overlay; Qt follows the FocusIn and FocusOut that result.
#include <QGuiApplication>
// Xlib after Qt: its macros clash with Qt's names.
#include <X11/Xlib.h>

#include "shell/platform/keyboard_focus.h"

namespace kestrel::shell {
namespace {

class X11KeyboardFocus : public KeyboardFocus {
 public:
  explicit X11KeyboardFocus(Display* display) : display_(display) {}

  void take(std::uintptr_t nativeWindow) override {
    const auto window = static_cast<Window>(nativeWindow);
    const Window holder = focusHolder();
    if (holder != window && !nobody(holder)) previous_ = holder;
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    XFlush(display_);
  }

  void giveBack(std::uintptr_t nativeWindow) override {
    const Window previous = previous_;
    previous_ = None;
    if (previous == None) return;
    const Window holder = focusHolder();
    if (holder != static_cast<Window>(nativeWindow) && !nobody(holder)) return;
    // The window may have gone since; Qt's error handler swallows the BadWindow.
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, previous, &attributes) ||
        attributes.map_state != IsViewable) {
      return;
    }
    XSetInputFocus(display_, previous, RevertToParent, CurrentTime);
    XFlush(display_);
  }

  bool holds(std::uintptr_t nativeWindow) override {
    return focusHolder() == static_cast<Window>(nativeWindow);
  }

 private:
  Window focusHolder() {
    Window holder = None;
    int revert = 0;
    XGetInputFocus(display_, &holder, &revert);
    return holder;
  }
  bool nobody(Window holder) {
    return holder == None || holder == PointerRoot || holder == DefaultRootWindow(display_);
  }

  Display* display_;
  Window previous_ = None;
};

}  // namespace

std::unique_ptr<KeyboardFocus> make_keyboard_focus() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display* display = x11 ? x11->display() : nullptr;
  if (!display) return nullptr;
  return std::make_unique<X11KeyboardFocus>(display);
}

}  // namespace kestrel::shell
