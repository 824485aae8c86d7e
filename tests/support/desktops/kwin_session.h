// A KDE Plasma desktop of the test's own: kwin_wayland with a virtual 1280x720 output and
// XWayland, in a private runtime directory on the session bus the test gives, with the
// GlobalShortcuts portal (xdg-desktop-portal and its KDE backend) when asked for. Input comes
// through KWin's fake-input protocol, pictures through its ScreenShot2 interface; both are
// open to every client here (KWIN_WAYLAND_NO_PERMISSION_CHECKS). Ended, with its folder,
// when it goes.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusUnixFileDescriptor>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/program/lasting_bus_connection.h"
#include "support/program/private_session_bus.h"
#include "support/program/qt_wait.h"

namespace kestrel::testing {

class KwinSession {
 public:
  static constexpr int kWidth = 1280;
  static constexpr int kHeight = 720;
  static constexpr const char* kKwin = "/usr/bin/kwin_wayland";
  static constexpr const char* kPortal = "/usr/libexec/xdg-desktop-portal";
  static constexpr const char* kKdePortal =
      "/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde";

  // Why this desktop cannot run here (a program missing), or empty.
  static std::string missing() {
    for (const char* program : {kKwin, kPortal, kKdePortal}) {
      if (!std::filesystem::exists(program)) return std::string(program) + " is not installed";
    }
    return {};
  }

  explicit KwinSession(const PrivateSessionBus& bus) : bus_(bus) {
    char dir[] = "/tmp/kestrel-kwin-XXXXXX";
    if (!mkdtemp(dir)) return;
    runtime_ = dir;
    chmod(runtime_.c_str(), 0700);
    // A copy of kwin_wayland, without the file capability that stops it from starting
    // outside a login session.
    const std::string kwin = runtime_ + "/kwin_wayland";
    std::filesystem::copy_file(kKwin, kwin);
    const std::string displayFile = runtime_ + "/display";
    kwin_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{kwin, "--virtual", "--xwayland", "--socket", kSocket, "--width",
                                 std::to_string(kWidth), "--height", std::to_string(kHeight),
                                 "sh -c 'echo \"$DISPLAY\" > " + displayFile + "'"},
        env());
    waitFor(
        [&] {
          std::ifstream(displayFile) >> display_;
          return !kwin_->running() || (!display_.empty() && onBus("org.kde.kglobalaccel"));
        },
        30000);
  }
  ~KwinSession() {
    portal_.reset();
    kdePortal_.reset();
    kwin_.reset();
    std::error_code ignored;
    if (!runtime_.empty()) std::filesystem::remove_all(runtime_, ignored);
  }
  KwinSession(const KwinSession&) = delete;
  KwinSession& operator=(const KwinSession&) = delete;

  bool ok() const { return kwin_ && kwin_->running() && !display_.empty(); }

  // The GlobalShortcuts portal with KDE's backend; false when either does not come up.
  bool startPortal() {
    kdePortal_ = std::make_unique<ChildProcess>(std::vector<std::string>{kKdePortal}, env());
    if (!waitFor([&] { return onBus("org.freedesktop.impl.portal.desktop.kde"); }, 20000)) {
      return false;
    }
    portal_ = std::make_unique<ChildProcess>(std::vector<std::string>{kPortal}, env());
    return waitFor([&] { return onBus("org.freedesktop.portal.Desktop"); }, 20000);
  }

  // The environment of a client of this desktop, on top of the test's own.
  std::vector<std::string> env() const {
    return {"XDG_RUNTIME_DIR=" + runtime_,
            "HOME=" + runtime_,
            bus_.env(),
            "XDG_CURRENT_DESKTOP=KDE",
            "XDG_SESSION_TYPE=wayland",
            std::string("WAYLAND_DISPLAY=") + kSocket,
            "DISPLAY=" + display_,
            "QT_QPA_PLATFORM=offscreen",
            "KWIN_WAYLAND_NO_PERMISSION_CHECKS=1",
            "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1"};
  }
  // A client's environment with Qt on its usual platform rather than offscreen.
  std::vector<std::string> clientEnv() const {
    std::vector<std::string> result = env();
    std::erase(result, std::string("QT_QPA_PLATFORM=offscreen"));
    return result;
  }
  const std::string& runtime() const { return runtime_; }

  // Input steps for wayland_input.py ("move X Y", "press", "release", "keydown CODE", …).
  bool input(const std::string& steps) const {
    const std::string command = "env XDG_RUNTIME_DIR='" + runtime_ +
                                "' WAYLAND_DISPLAY=" + kSocket + " /usr/bin/python3 " +
                                KESTREL_WAYLAND_INPUT + " kde " + std::to_string(kWidth) + "x" +
                                std::to_string(kHeight) + " " + steps + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  }

  // The whole output, through KWin's ScreenShot2; a null image when it fails.
  QImage screenshot() const {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return {};
    QByteArray data;
    std::thread reader([&data, fd = fds[0]] {
      char buffer[65536];
      ssize_t n;
      while ((n = read(fd, buffer, sizeof buffer)) > 0) data.append(buffer, n);
      close(fd);
    });
    QDBusConnection connection = lastingBusConnection(bus_.address(), "kwin-screenshot");
    QDBusMessage reply;
    {
      // The message holds a copy of the pipe's end: it goes before the reader waits for the
      // end of the data.
      QDBusMessage call = QDBusMessage::createMethodCall(
          "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureArea");
      call << 0 << 0 << uint(kWidth) << uint(kHeight) << QVariantMap{}
           << QVariant::fromValue(QDBusUnixFileDescriptor(fds[1]));
      close(fds[1]);
      reply = connection.call(call, QDBus::Block, 10000);
    }
    reader.join();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    const QVariantMap results = qdbus_cast<QVariantMap>(reply.arguments().first());
    const int width = results.value("width").toInt(), height = results.value("height").toInt();
    const int stride = results.value("stride").toInt();
    const auto format = static_cast<QImage::Format>(results.value("format").toInt());
    if (width <= 0 || height <= 0 || data.size() < qsizetype(stride) * height) return {};
    return QImage(reinterpret_cast<const uchar*>(data.constData()), width, height, stride, format)
        .copy();
  }

 private:
  static constexpr const char* kSocket = "wayland-kestrel";

  bool onBus(const std::string& name) const {
    return bus_.run("busctl --user status " + name + " >/dev/null") == 0;
  }

  const PrivateSessionBus& bus_;
  std::string runtime_, display_;
  std::unique_ptr<ChildProcess> kwin_, kdePortal_, portal_;
};

}  // namespace kestrel::testing
