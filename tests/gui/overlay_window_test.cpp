// The real kestrel-radio under the X server: its one overlay window as the window system
// sees it, a close request that only hides it, and the toggle shortcut.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Xlib last: its macros clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "support/desktops/x11_rig.h"

extern char** environ;

namespace {

using DisplayPtr = std::unique_ptr<Display, decltype(&XCloseDisplay)>;

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

// The overlay process, ended with SIGTERM when the test is done. `display` empty: the
// test's own.
class OverlayProcess {
 public:
  explicit OverlayProcess(const std::string& display = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      if (display.empty() || std::string(*e).rfind("DISPLAY=", 0) != 0) env.emplace_back(*e);
    }
    if (!display.empty()) env.push_back("DISPLAY=" + display);
    std::vector<char*> envp;
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(KESTREL_RADIO_BINARY), nullptr};
    if (posix_spawn(&pid_, KESTREL_RADIO_BINARY, nullptr, nullptr, argv, envp.data()) != 0) {
      pid_ = -1;
    }
  }
  ~OverlayProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
};

std::vector<unsigned long> property(Display* display, Window window, const char* name, Atom type) {
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 64, False, type,
                         &actualType, &format, &count, &after, &data) == Success &&
      data && format == 32) {
    auto* longs = reinterpret_cast<unsigned long*>(data);
    values.assign(longs, longs + count);
  }
  if (data) XFree(data);
  return values;
}

std::string wmClass(Display* display, Window window) {
  XClassHint hint{};
  if (!XGetClassHint(display, window, &hint)) return {};
  std::string name = hint.res_name ? hint.res_name : "";
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return name;
}

// Top-level windows of the overlay process `pid` that the X server shows. Matched by process
// too, since other tests may run their own overlay on the same X server at the same time.
std::vector<Window> mappedOverlayWindows(Display* display, pid_t pid) {
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned count = 0;
  std::vector<Window> found;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return found;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, children[i], &attributes) &&
        attributes.map_state == IsViewable && wmClass(display, children[i]) == "kestrel-radio" &&
        property(display, children[i], "_NET_WM_PID", XA_CARDINAL) ==
            std::vector<unsigned long>{static_cast<unsigned long>(pid)}) {
      found.push_back(children[i]);
    }
  }
  if (children) XFree(children);
  return found;
}

bool isMapped(Display* display, Window window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

void requestClose(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

class OverlayWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    ASSERT_TRUE(display) << "cannot open the X display";
    ASSERT_GT(overlay.pid(), 0);
    ASSERT_TRUE(waitFor([&] { return !mappedOverlayWindows(display.get(), overlay.pid()).empty(); },
                        std::chrono::seconds(20)))
        << "the overlay never showed a window";
    // Let start-up finish (the window states are applied from the event loop).
    ASSERT_TRUE(waitFor([&] { return hasState(window(), "_NET_WM_STATE_SKIP_TASKBAR"); },
                        std::chrono::seconds(5)));
  }

  Window window() { return mappedOverlayWindows(display.get(), overlay.pid()).front(); }

  bool hasState(Window target, const char* state) {
    Atom wanted = XInternAtom(display.get(), state, False);
    for (unsigned long atom : property(display.get(), target, "_NET_WM_STATE", XA_ATOM)) {
      if (atom == wanted) return true;
    }
    return false;
  }

  OverlayProcess overlay;
  DisplayPtr display{XOpenDisplay(nullptr), &XCloseDisplay};
};

TEST_F(OverlayWindowTest, ShowsOneTransparentUndecoratedOverlayAboveOtherWindows) {
  ASSERT_EQ(mappedOverlayWindows(display.get(), overlay.pid()).size(), 1u);
  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(display.get(), window(), &attributes));
  EXPECT_EQ(attributes.width, 240);
  EXPECT_EQ(attributes.height, 620);
  EXPECT_EQ(attributes.depth, 32) << "a transparent window needs an ARGB visual";

  EXPECT_TRUE(hasState(window(), "_NET_WM_STATE_ABOVE"));
  EXPECT_TRUE(hasState(window(), "_NET_WM_STATE_SKIP_TASKBAR"));
  EXPECT_TRUE(hasState(window(), "_NET_WM_STATE_SKIP_PAGER"));

  // Motif hints: flags, functions, decorations, ...; bit 1 of flags marks decorations.
  std::vector<unsigned long> motif =
      property(display.get(), window(), "_MOTIF_WM_HINTS", AnyPropertyType);
  ASSERT_GE(motif.size(), 3u);
  EXPECT_TRUE(motif[0] & 0x2);
  EXPECT_EQ(motif[2], 0u) << "no decorations";
}

TEST_F(OverlayWindowTest, ACloseRequestHidesTheWindowAndTheProcessKeepsRunning) {
  const Window overlayWindow = window();
  requestClose(display.get(), overlayWindow);
  EXPECT_TRUE(
      waitFor([&] { return !isMapped(display.get(), overlayWindow); }, std::chrono::seconds(5)));
  // The process must still be there a moment later, not merely slow to exit.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(overlay.running());
}

// On an X server of its own: the shortcut is a grab that only one client can hold.
TEST(OverlayToggleShortcut, CtrlShiftRHidesAndShowsTheWindowFromAnyApplication) {
  kestrel::testing::PrivateXServer server;
  ASSERT_TRUE(server.running());
  OverlayProcess overlay(server.name());
  DisplayPtr display{XOpenDisplay(server.name().c_str()), &XCloseDisplay};
  ASSERT_TRUE(display);
  ASSERT_TRUE(waitFor([&] { return !mappedOverlayWindows(display.get(), overlay.pid()).empty(); },
                      std::chrono::seconds(20)));
  const Window overlayWindow = mappedOverlayWindows(display.get(), overlay.pid()).front();
  // The window states are set from the event loop once start-up, the shortcut's
  // registration among it, is over.
  const Atom skipTaskbar = XInternAtom(display.get(), "_NET_WM_STATE_SKIP_TASKBAR", False);
  ASSERT_TRUE(waitFor(
      [&] {
        auto states = property(display.get(), overlayWindow, "_NET_WM_STATE", XA_ATOM);
        return std::find(states.begin(), states.end(), skipTaskbar) != states.end();
      },
      std::chrono::seconds(5)));
  ASSERT_TRUE(kestrel::testing::xdotool("key ctrl+shift+r", server.name()));
  EXPECT_TRUE(
      waitFor([&] { return !isMapped(display.get(), overlayWindow); }, std::chrono::seconds(5)));
  ASSERT_TRUE(kestrel::testing::xdotool("key ctrl+shift+r", server.name()));
  EXPECT_TRUE(
      waitFor([&] { return isMapped(display.get(), overlayWindow); }, std::chrono::seconds(5)));
}

}  // namespace
