// X11: the input focus through Qt's own Display, so the requests are ordered with Qt's map
// and unmap of the overlay; Qt follows the FocusIn and FocusOut that result.
//
// Under XWayland the X focus is only half the story: while a native Wayland window has the
// keyboard, nobody holds the X focus (None, measured on mutter 43), and an XSetInputFocus
// moves the Wayland keyboard to XWayland, from where no X request can move it back to the
// Wayland window. The radio therefore takes the keyboard there only from an X11 client
// window, which it can hand back.
#include <QGuiApplication>
// Xlib after Qt: its macros clash with Qt's names.
#include <X11/Xlib.h>

#include "common/diagnostics.h"
#include "shell/platform/keyboard_focus.h"
#include "shell/platform/x11/x11_xwayland.h"

namespace kestrel::shell {
namespace {

class X11KeyboardFocus : public KeyboardFocus {
 public:
  X11KeyboardFocus(Display* display, bool xwayland) : display_(display), xwayland_(xwayland) {}

  void take(std::uintptr_t nativeWindow) override {
    const auto window = static_cast<Window>(nativeWindow);
    const Window holder = focusHolder();
    if (xwayland_ && holder != window && !clientWindow(holder)) {
      if (!toldWhyNot_) {
        diag("window",
             "the radio leaves the keyboard to the Wayland window that has it, as it could not "
             "give it back: its controls work by mouse, and from the keyboard only while an X11 "
             "window has the focus");
        toldWhyNot_ = true;
      }
      return;
    }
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
  // Whether `window` belongs to an application's window a window manager manages: it or one
  // of its ancestors carries WM_STATE. The compositor's own focus windows carry none.
  bool clientWindow(Window window) {
    if (nobody(window)) return false;
    const Atom wmState = XInternAtom(display_, "WM_STATE", False);
    for (Window w = window; w != None && w != DefaultRootWindow(display_);) {
      Atom type = None;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      const bool tagged = XGetWindowProperty(display_, w, wmState, 0, 0, False, AnyPropertyType,
                                             &type, &format, &items, &after, &data) == Success &&
                          type != None;
      if (data) XFree(data);
      if (tagged) return true;
      Window root = None, parent = None;
      Window* children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(display_, w, &root, &parent, &children, &count)) return false;
      if (children) XFree(children);
      w = parent;
    }
    return false;
  }

  Display* display_;
  const bool xwayland_;
  Window previous_ = None;
  bool toldWhyNot_ = false;
};

}  // namespace

std::unique_ptr<KeyboardFocus> make_keyboard_focus(bool waylandSession) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display* display = x11 ? x11->display() : nullptr;
  if (!display) return nullptr;
  return std::make_unique<X11KeyboardFocus>(display, is_xwayland(display, waylandSession));
}

}  // namespace kestrel::shell
