// A sway desktop of the test's own: headless (no display, pixman rendering, no input devices),
// one 1920x1080 output, XWayland forced on, in a private runtime directory, on the session bus
// the test gives. A native Wayland client finds it through clientEnv(); sway's own tools
// through inSway(). sway refuses to run as root: the test runs as an unprivileged user
// (tests/e2e/as_desktop_user.sh puts it there). Ended, with its folder, when it goes.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/program/private_session_bus.h"
#include "support/program/qt_wait.h"

namespace kestrel::testing {

// What `command` (a shell command line) writes to its standard output.
inline std::string commandOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

class SwaySession {
 public:
  static constexpr int kWidth = 1920;
  static constexpr int kHeight = 1080;

  // `busEnv`: the session bus, "DBUS_SESSION_BUS_ADDRESS=…"; `config`: lines added to sway's
  // configuration (key bindings, say).
  explicit SwaySession(std::string busEnv, const std::string& config = {})
      : busEnv_(std::move(busEnv)) {
    char dir[] = "/tmp/kestrel-sway-XXXXXX";
    if (!mkdtemp(dir)) return;
    runtime_ = dir;
    chmod(runtime_.c_str(), 0700);
    const std::string file = runtime_ + "/config";
    std::ofstream(file) << "xwayland force\n"
                        << "output HEADLESS-1 resolution " << kWidth << "x" << kHeight << "\n"
                        << "exec sh -c 'echo \"$DISPLAY\" > " << runtime_ << "/display'\n"
                        << config;
    sway_ = std::make_unique<ChildProcess>(std::vector<std::string>{"sway", "-c", file},
                                           std::vector<std::string>{
                                               "XDG_RUNTIME_DIR=" + runtime_,
                                               "HOME=" + runtime_,
                                               busEnv_,
                                               "WLR_BACKENDS=headless",
                                               "WLR_RENDERER=pixman",
                                               "WLR_LIBINPUT_NO_DEVICES=1",
                                               "WAYLAND_DISPLAY=",
                                               "DISPLAY=",
                                           });
    waitFor(
        [&] {
          if (!sway_->running()) return true;
          for (const auto& entry : std::filesystem::directory_iterator(runtime_)) {
            const std::string name = entry.path().filename();
            if (name.rfind("sway-ipc.", 0) == 0) swaysock_ = entry.path();
            if (name.rfind("wayland-", 0) == 0 && name.find(".lock") == std::string::npos) {
              wayland_ = name;
            }
          }
          display_ = readLine(runtime_ + "/display");
          return ok();
        },
        20000);
  }
  ~SwaySession() {
    sway_.reset();
    std::error_code ignored;
    if (!runtime_.empty()) std::filesystem::remove_all(runtime_, ignored);
  }
  SwaySession(const SwaySession&) = delete;
  SwaySession& operator=(const SwaySession&) = delete;

  bool ok() const { return !swaysock_.empty() && !wayland_.empty() && !display_.empty(); }
  const std::string& runtime() const { return runtime_; }
  // XWayland's display, ":N".
  const std::string& display() const { return display_; }

  // The environment of a client of this desktop, on top of the test's own.
  std::vector<std::string> clientEnv() const {
    return {"XDG_RUNTIME_DIR=" + runtime_, "HOME=" + runtime_,     busEnv_,
            "WAYLAND_DISPLAY=" + wayland_, "DISPLAY=" + display_,  "XDG_SESSION_TYPE=wayland",
            "XDG_CURRENT_DESKTOP=sway",    "SWAYSOCK=" + swaysock_};
  }
  // `command` run against this sway: its socket, its Wayland display, its bus.
  std::string inSway(const std::string& command) const {
    return "env XDG_RUNTIME_DIR='" + runtime_ + "' WAYLAND_DISPLAY='" + wayland_ + "' SWAYSOCK='" +
           swaysock_ + "' '" + busEnv_ + "' " + command;
  }
  bool run(const std::string& command) const {
    return std::system((inSway(command) + " >/dev/null 2>&1").c_str()) == 0;
  }

  // Whether the window of `appId` is the focused one.
  bool focuses(const std::string& appId) const {
    return commandOutput(
               inSway("swaymsg -t get_tree -r | grep -A40 '\"focused\": true' | head -60"))
               .find("\"" + appId + "\"") != std::string::npos;
  }

  // A key by its name, typed on the virtual keyboard (which brings its own keymap).
  // The pause lets a client bind the keyboard wtype brings before its key arrives.
  bool typeKey(const std::string& key) const { return run("wtype -s 300 -k " + key); }
  // Pointer steps ("move X Y", "press", "release") on a virtual pointer of the seat.
  bool pointer(const std::string& steps) const {
    return run(std::string("/usr/bin/python3 ") + KESTREL_WAYLAND_INPUT + " wlr " +
               std::to_string(kWidth) + "x" + std::to_string(kHeight) + " " + steps);
  }
  // The whole output as a PNG at `path`.
  bool screenshot(const std::string& path) const { return run("grim '" + path + "'"); }

 private:
  static std::string readLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
  }

  std::string busEnv_, runtime_, swaysock_, wayland_, display_;
  std::unique_ptr<ChildProcess> sway_;
};

}  // namespace kestrel::testing
