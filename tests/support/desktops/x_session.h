// A desktop of the test's own: a private Xvfb server (so tests running at the same time never
// share one), openbox or i3 as its window manager and, when asked, trayer as its tray host.
// Everything is ended when the session goes.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryFile>
#include <memory>
#include <string>
#include <vector>

#include "support/desktops/private_x_server.h"

namespace kestrel::testing {

class XSession {
 public:
  enum class WindowManager { Absent, Openbox, I3 };
  struct Options {
    WindowManager windowManager = WindowManager::Openbox;
    bool trayHost = false;
  };

  explicit XSession(Options options) {
    if (!server_.running()) return;
    display_ = server_.name();
    if (options.windowManager == WindowManager::Openbox) spawn("openbox", {"--sm-disable"});
    if (options.windowManager == WindowManager::I3) {
      // A configuration of its own: no bar, no first-run wizard asking for one, and marked
      // as of today's format, or i3 rewrites it as an old one (adding a bar).
      i3Config_.open();
      i3Config_.write("# i3 config file (v4)\nfont pango:DejaVu Sans 8\n");
      i3Config_.flush();
      spawn("i3", {"-c", i3Config_.fileName()});
    }
    if (options.trayHost) {
      spawn("trayer", {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width",
                       "100", "--heighttype", "pixel", "--height", "24"});
    }
  }
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;
  ~XSession() {
    for (auto it = processes_.rbegin(); it != processes_.rend(); ++it) {
      (*it)->terminate();
      if (!(*it)->waitForFinished(3000)) (*it)->kill();
      (*it)->waitForFinished(3000);
    }
  }

  bool ok() const { return !display_.empty(); }
  const std::string& display() const { return display_; }

  // The environment of a program on this desktop: DISPLAY set, no session bus.
  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromStdString(display_));
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kestrel-test-bus");
    return env;
  }

  // Runs a tool (xdotool) on this desktop to its end; whether it succeeded.
  bool run(const QString& program, const QStringList& args) {
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(program, args);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
  }

 private:
  void spawn(const QString& program, const QStringList& args) {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment());
    process->start(program, args);
    process->waitForStarted(5000);
    processes_.push_back(std::move(process));
  }

  PrivateXServer server_{"1920x1080x24"};  // goes last, after its clients
  QTemporaryFile i3Config_;
  std::vector<std::unique_ptr<QProcess>> processes_;
  std::string display_;
};

}  // namespace kestrel::testing
