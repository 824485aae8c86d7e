// Helpers for tests against a real X server: waiting with a deadline, input synthesised
// with xdotool, a focused window of another client that records the keys it receives,
// and (private_x_server.h) an Xvfb of the test's own.
#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/desktops/private_x_server.h"
// Xlib last: its macros clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kestrel::testing {

using DisplayPtr = std::unique_ptr<Display, decltype(&XCloseDisplay)>;

inline DisplayPtr openDisplay(const std::string& name = {}) {
  return DisplayPtr(XOpenDisplay(name.empty() ? nullptr : name.c_str()), &XCloseDisplay);
}

inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds deadline = std::chrono::seconds(5)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

// Runs xdotool with `args` against `display` (empty: the test's own); true on exit 0.
inline bool xdotool(const std::string& args, const std::string& display = {}) {
  std::string command = (display.empty() ? "" : "DISPLAY=" + display + " ") + "xdotool " + args;
  return std::system(command.c_str()) == 0;
}

// A mapped window of its own client that holds the keyboard focus, as a game would.
class FocusedWindow {
 public:
  explicit FocusedWindow(const std::string& displayName = {}) : display_(openDisplay(displayName)) {
    if (!display_) return;
    Display* d = display_.get();
    window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 10, 200, 100, 0, 0, 0);
    XSelectInput(d, window_, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapWindow(d, window_);
    XEvent event;
    do XWindowEvent(d, window_, StructureNotifyMask, &event);
    while (event.type != MapNotify);
    XSetInputFocus(d, window_, RevertToParent, CurrentTime);
    XSync(d, False);
  }
  bool ok() const { return display_ && window_; }

  // The key symbols of the key presses the window has received so far.
  std::vector<std::string> keyPresses() {
    Display* d = display_.get();
    XEvent event;
    while (XCheckWindowEvent(d, window_, KeyPressMask | KeyReleaseMask, &event)) {
      if (event.type != KeyPress) continue;
      const KeySym sym = XLookupKeysym(&event.xkey, 0);
      const char* name = XKeysymToString(sym);
      received_.push_back(name ? name : "?");
    }
    return received_;
  }

 private:
  DisplayPtr display_;
  Window window_ = 0;
  std::vector<std::string> received_;
};

}  // namespace kestrel::testing
