// The X server's side of a gui test: windows, their properties and stacking, pixels, focus,
// through a connection of the test's own. Include it after every Qt header: Xlib's macros
// clash with Qt's names.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kestrel::testing {

class XProbe {
 public:
  explicit XProbe(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    if (display_) keepGoingWhenAWindowVanishes(display_);
  }
  XProbe(const XProbe&) = delete;
  XProbe& operator=(const XProbe&) = delete;
  ~XProbe() {
    if (!display_) return;
    probeDisplays().erase(display_);
    XCloseDisplay(display_);
  }

  Display* get() const { return display_; }
  bool ok() const { return display_ != nullptr; }
  Window root() const { return DefaultRootWindow(display_); }
  Atom atom(const char* name) const { return XInternAtom(display_, name, False); }

  std::vector<unsigned long> property(Window window, const char* name, Atom type) const {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(display_, window, atom(name), 0, 1024, False, type, &actualType, &format,
                           &count, &after, &data) == Success &&
        data && format == 32) {
      auto* longs = reinterpret_cast<unsigned long*>(data);
      values.assign(longs, longs + count);
    }
    if (data) XFree(data);
    return values;
  }

  bool hasState(Window window, const char* state) const {
    const Atom wanted = atom(state);
    for (unsigned long value : property(window, "_NET_WM_STATE", XA_ATOM)) {
      if (value == wanted) return true;
    }
    return false;
  }

  std::string wmClass(Window window) const {
    XClassHint hint{};
    if (!XGetClassHint(display_, window, &hint)) return {};
    std::string name = hint.res_name ? hint.res_name : "";
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return name;
  }

  XWindowAttributes attributes(Window window) const {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, window, &attributes);
    return attributes;
  }
  bool viewable(Window window) const { return attributes(window).map_state == IsViewable; }

  // Children of `parent`, bottom to top.
  std::vector<Window> children(Window parent) const {
    Window root = None, up = None, *list = nullptr;
    unsigned count = 0;
    std::vector<Window> found;
    if (XQueryTree(display_, parent, &root, &up, &list, &count)) found.assign(list, list + count);
    if (list) XFree(list);
    return found;
  }

  // The top-level window (root child) that holds `window`: itself or its frame.
  Window topLevel(Window window) const {
    for (;;) {
      Window root = None, parent = None, *list = nullptr;
      unsigned count = 0;
      if (!XQueryTree(display_, window, &root, &parent, &list, &count)) return None;
      if (list) XFree(list);
      if (parent == root) return window;
      window = parent;
    }
  }

  // The overlay's 240 x 620 window of process `pid` while the server shows it, or None.
  Window overlayOf(long pid) const {
    for (Window window : children(root())) {
      const XWindowAttributes a = attributes(window);
      if (a.width == 240 && a.height == 620 && wmClass(window) == "kestrel-radio" &&
          property(window, "_NET_WM_PID", XA_CARDINAL) ==
              std::vector<unsigned long>{static_cast<unsigned long>(pid)}) {
        return window;
      }
    }
    return None;
  }

  // The window's top-left corner on the root window.
  std::pair<int, int> position(Window window) const {
    int x = 0, y = 0;
    Window child = None;
    XTranslateCoordinates(display_, window, root(), 0, 0, &x, &y, &child);
    return {x, y};
  }

  // One pixel of the screen as shown, 0xRRGGBB.
  unsigned long pixel(int x, int y) const {
    XImage* image = XGetImage(display_, root(), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return ~0ul;
    const unsigned long value = XGetPixel(image, 0, 0) & 0xffffff;
    XDestroyImage(image);
    return value;
  }

  Window focus() const {
    Window focused = None;
    int revert = 0;
    XGetInputFocus(display_, &focused, &revert);
    return focused;
  }

  bool windowManagerReady() const {
    return !property(root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty();
  }
  bool trayReady() const {
    return XGetSelectionOwner(display_, atom("_NET_SYSTEM_TRAY_S0")) != None;
  }

 private:
  // A live desktop creates and destroys windows (a tiling manager's frames, menus) between a
  // probe listing them and asking about them. Xlib's default handler ends the whole test
  // process on the BadWindow that follows; the probe takes the empty answer instead (zeroed
  // attributes, no children, no property). Xlib has one handler for the process: the
  // program's own connections in the same test, and every other error, still go to the one
  // that was there before, so a fault of theirs is not hidden.
  static std::set<Display*>& probeDisplays() {
    static std::set<Display*> displays;
    return displays;
  }
  static void keepGoingWhenAWindowVanishes(Display* display) {
    static XErrorHandler before = XSetErrorHandler([](Display* on, XErrorEvent* error) {
      const bool vanished = error->error_code == BadWindow || error->error_code == BadDrawable;
      if (vanished && probeDisplays().count(on)) return 0;
      return before ? before(on, error) : 0;
    });
    probeDisplays().insert(display);
  }

  Display* display_;
};

}  // namespace kestrel::testing
