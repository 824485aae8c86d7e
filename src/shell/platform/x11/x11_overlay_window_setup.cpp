// X11: the overlay's window states through EWMH (above other windows, on every desktop, out
// of the taskbar and the pager), and its place at the top of the stack. A window the window
// manager manages has its states asked for by client message; an override-redirect window,
// or any window with no window manager running, has the property written directly (merged
// with what is there, as a window manager would). An override-redirect window is then put
// just above the highest managed window: above a focused full-screen game, yet below any
// other override-redirect window above that, such as a screen locker or a menu.
#include <QGuiApplication>
// Xlib after Qt: its macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <array>
#include <vector>

#include "shell/platform/overlay_window_setup.h"
#include "shell/platform/x11/x11_stacking.h"

namespace kestrel::shell {
namespace {

constexpr long kNetWmStateAdd = 1;
constexpr std::array kStates = {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY",
                                "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"};

bool windowManagerRunning(Display* display) {
  Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                  XA_WINDOW, &type, &format, &count, &after, &data);
  bool running = status == Success && type == XA_WINDOW && count == 1;
  if (data) XFree(data);
  return running;
}

std::vector<Atom> currentStates(Display* display, Window window, Atom netWmState) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<Atom> states;
  if (XGetWindowProperty(display, window, netWmState, 0, 64, False, XA_ATOM, &type, &format, &count,
                         &after, &data) == Success &&
      type == XA_ATOM && format == 32 && data) {
    auto* atoms = reinterpret_cast<Atom*>(data);
    states.assign(atoms, atoms + count);
  }
  if (data) XFree(data);
  return states;
}

void requestState(Display* display, Window window, Atom netWmState, Atom state) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = netWmState;
  event.xclient.format = 32;
  event.xclient.data.l[0] = kNetWmStateAdd;
  event.xclient.data.l[1] = static_cast<long>(state);
  event.xclient.data.l[3] = 1;  // source: a normal application
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

}  // namespace

Result<void> apply_native_window_setup(std::uintptr_t nativeWindow) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display* display = x11 ? x11->display() : nullptr;
  if (!display) return fail("no X11 display");
  auto window = static_cast<Window>(nativeWindow);
  Atom netWmState = XInternAtom(display, "_NET_WM_STATE", False);

  std::vector<Atom> wanted;
  for (const char* name : kStates) wanted.push_back(XInternAtom(display, name, False));

  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes)) return fail("no such X window");
  const bool mapped = attributes.map_state != IsUnmapped;
  if (windowManagerRunning(display) && mapped && !attributes.override_redirect) {
    for (Atom state : wanted) requestState(display, window, netWmState, state);
  } else {
    std::vector<Atom> states = currentStates(display, window, netWmState);
    for (Atom state : wanted) {
      if (std::find(states.begin(), states.end(), state) == states.end()) states.push_back(state);
    }
    XChangeProperty(display, window, netWmState, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(states.data()),
                    static_cast<int>(states.size()));
  }
  if (attributes.override_redirect && mapped) stack_above_managed_windows(display, window);
  XFlush(display);
  return {};
}

}  // namespace kestrel::shell
