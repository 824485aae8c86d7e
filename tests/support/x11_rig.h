// Helpers for tests against a real X server: waiting with a deadline, input synthesised
// with xdotool, a focused window of another client that records the keys it receives,
// and a private Xvfb that can be killed and started again on the same display.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

// Xlib last: its macros clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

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

// An Xvfb of the test's own: global input (what a tap hears, which keys are grabbed) is
// shared by every client of a server, so tests that synthesise or grab it each take a
// server of their own; and a test can take the server away under a client.
class PrivateXServer {
 public:
  PrivateXServer() { start(); }
  ~PrivateXServer() { stop(); }
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  const std::string& name() const { return name_; }
  bool running() const { return pid_ > 0; }

  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  // The first start picks a free display number; later starts take the same one again.
  bool start() {
    if (!name_.empty()) return spawn(name_);
    std::random_device seed;
    std::mt19937 pick(seed());
    for (int attempt = 0; attempt < 20; ++attempt) {
      const std::string number = std::to_string(200 + pick() % 800);
      if (access(("/tmp/.X" + number + "-lock").c_str(), F_OK) == 0 ||
          access(("/tmp/.X11-unix/X" + number).c_str(), F_OK) == 0) {
        continue;
      }
      if (spawn(":" + number)) {
        name_ = ":" + number;
        return true;
      }
    }
    return false;
  }

 private:
  // Starts Xvfb on `display`; false when it ends before it takes connections (the number
  // was taken meanwhile).
  bool spawn(const std::string& display) {
    std::vector<std::string> args = {"Xvfb", display,   "-noreset", "-nolisten",
                                     "tcp",  "-screen", "0",        "1280x1024x24"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      pid_ = -1;
      return false;
    }
    bool ended = false;
    const bool up = waitUntil([&] {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) ended = true;
      return ended || openDisplay(display) != nullptr;
    });
    if (up && !ended) return true;
    if (!ended) stop();
    pid_ = -1;
    return false;
  }

  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace kestrel::testing
