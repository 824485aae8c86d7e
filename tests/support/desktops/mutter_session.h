// A GNOME desktop of the test's own: mutter as a headless Wayland compositor with one virtual
// 1920x1080 monitor and XWayland, on a private session bus and runtime directory, driven by
// mutter's RemoteDesktop D-Bus interface as a remote user's pointer and keyboard would, with
// PipeWire and its session manager beside it for mutter's ScreenCast streams (pictures).
// Everything is ended when the session goes.
//
// Mutter refuses to start XWayland unless /tmp/.X11-unix is world-writable and sticky; where
// it is not (some X server created it with the umask's mode) and the test runs as root, mutter
// runs in a mount namespace of its own with a fresh /tmp/.X11-unix. Clients still reach its
// X server through the abstract socket of the same name.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <string>

#include "support/program/lasting_bus_connection.h"

namespace kestrel::testing {

class MutterSession {
 public:
  MutterSession() { start(); }
  ~MutterSession() {
    if (!remoteSession_.isEmpty()) callSession("Stop", {});
    for (QProcess* p : {&mutter_, &wireplumber_, &pipewire_, &bus_}) {
      if (p->state() == QProcess::NotRunning) continue;
      p->terminate();
      if (!p->waitForFinished(5000)) p->kill();
      p->waitForFinished(3000);
    }
  }
  MutterSession(const MutterSession&) = delete;
  MutterSession& operator=(const MutterSession&) = delete;

  bool ok() const { return failure_.empty(); }
  // Why the session could not start, when it could not.
  const std::string& failure() const { return failure_; }
  // XWayland's display, ":N".
  const std::string& display() const { return display_; }
  // Mutter's output so far, for a failure's message.
  std::string log() { return (log_ += mutter_.readAll()).toStdString(); }

  // The environment of a client on this desktop: its Wayland and X displays, the X
  // authority, the runtime directory and the private bus.
  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime_.path());
    env.insert("WAYLAND_DISPLAY", "wayland-0");
    env.insert("DISPLAY", QString::fromStdString(display_));
    env.insert("XAUTHORITY", xauthority_);
    env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress_);
    env.insert("GSETTINGS_BACKEND", "memory");
    env.insert("NO_AT_BRIDGE", "1");
    return env;
  }
  const QString& xauthority() const { return xauthority_; }

  // The remote pointer: to a point of the monitor, and a click of the left button there.
  // Relative motions are not accelerated; one far up and left pins the pointer at (0, 0).
  bool moveTo(int x, int y) {
    return callSession("NotifyPointerMotionRelative", {-10000.0, -10000.0}) &&
           callSession("NotifyPointerMotionRelative", {double(x), double(y)});
  }
  bool click() {
    constexpr int kLeftButton = 0x110;  // BTN_LEFT
    return callSession("NotifyPointerButton", {kLeftButton, true}) &&
           callSession("NotifyPointerButton", {kLeftButton, false});
  }
  // A key by its evdev code. The remote keyboard joins the seat with its first key.
  bool tap(unsigned evdevCode) {
    return callSession("NotifyKeyboardKeycode", {evdevCode, true}) &&
           callSession("NotifyKeyboardKeycode", {evdevCode, false});
  }

 private:
  void start() {
    if (!runtime_.isValid()) return setFailure("no temporary directory");
    QFile::setPermissions(runtime_.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!startBus()) return;
    startPipeWire();
    if (!startMutter()) return;
    connectRemoteDesktop();
  }

  void setFailure(std::string why) {
    if (failure_.empty()) failure_ = std::move(why);
  }

  bool startBus() {
    bus_.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1",
                               "--address=unix:dir=" + runtime_.path()});
    if (!bus_.waitForStarted(5000)) return setFailure("dbus-daemon does not start"), false;
    QElapsedTimer clock;
    clock.start();
    while (!bus_.canReadLine() && clock.elapsed() < 10000) bus_.waitForReadyRead(200);
    busAddress_ = QString::fromUtf8(bus_.readLine()).trimmed();
    if (busAddress_.isEmpty()) return setFailure("dbus-daemon gives no address"), false;
    return true;
  }

  // Without them mutter still runs; only its screen casts have nowhere to go.
  void startPipeWire() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime_.path());
    env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress_);
    for (QProcess* p : {&pipewire_, &wireplumber_}) {
      p->setProcessEnvironment(env);
      p->setProcessChannelMode(QProcess::MergedChannels);
    }
    pipewire_.start("pipewire", {});
    // The session manager links a stream to its reader once PipeWire's socket is there.
    QElapsedTimer clock;
    clock.start();
    while (pipewire_.state() == QProcess::Running && clock.elapsed() < 5000 &&
           !QFile::exists(runtime_.path() + "/pipewire-0")) {
      QThread::msleep(50);
    }
    wireplumber_.start("wireplumber", {});
  }

  bool startMutter() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY"}) env.remove(name);
    env.insert("XDG_RUNTIME_DIR", runtime_.path());
    env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress_);
    env.insert("GSETTINGS_BACKEND", "memory");
    env.insert("NO_AT_BRIDGE", "1");
    mutter_.setProcessEnvironment(env);
    mutter_.setProcessChannelMode(QProcess::MergedChannels);
    const QStringList mutterArgs = {"--headless",  "--wayland",         "--virtual-monitor",
                                    "1920x1080",   "--wayland-display", "wayland-0",
                                    "--sm-disable"};
    struct stat x11Unix {};
    const bool x11UnixUsable =
        stat("/tmp/.X11-unix", &x11Unix) != 0 || (x11Unix.st_mode & 01777) == 01777;
    if (x11UnixUsable) {
      mutter_.start("mutter", mutterArgs);
    } else if (geteuid() == 0) {
      mutter_.start("unshare", QStringList{"--mount", "--propagation", "private", "sh", "-c",
                                           "mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix && "
                                           "exec mutter \"$@\"",
                                           "mutter"} +
                                   mutterArgs);
    } else {
      return setFailure("/tmp/.X11-unix is not world-writable, which XWayland needs"), false;
    }
    if (!mutter_.waitForStarted(5000)) return setFailure("mutter does not start"), false;
    // XWayland is up once mutter names its display; its authority file is the one in our
    // runtime directory.
    static const QRegularExpression named("Using public X11 display (:\\d+)");
    QElapsedTimer clock;
    clock.start();
    while (display_.empty() && clock.elapsed() < 30000 && mutter_.state() == QProcess::Running) {
      mutter_.waitForReadyRead(200);
      log_ += mutter_.readAll();
      if (auto match = named.match(QString::fromUtf8(log_)); match.hasMatch())
        display_ = match.captured(1).toStdString();
    }
    if (display_.empty()) return setFailure("mutter started no XWayland: " + log()), false;
    const QStringList auth =
        QDir(runtime_.path()).entryList({".mutter-Xwaylandauth.*"}, QDir::Files | QDir::Hidden);
    if (auth.isEmpty()) return setFailure("no XWayland authority file"), false;
    xauthority_ = runtime_.path() + "/" + auth.first();
    return true;
  }

  void connectRemoteDesktop() {
    busConnection_ = lastingBusConnection(busAddress_.toStdString(), "kestrel-mutter-session");
    if (!busConnection_.isConnected()) return setFailure("cannot reach the private bus");
    QDBusMessage create = QDBusMessage::createMethodCall(
        "org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
        "org.gnome.Mutter.RemoteDesktop", "CreateSession");
    // Mutter takes its bus names a moment after XWayland is up.
    QDBusMessage reply;
    for (int i = 0; i < 50 && remoteSession_.isEmpty(); ++i) {
      reply = busConnection_.call(create, QDBus::Block, 5000);
      if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        remoteSession_ = reply.arguments().first().value<QDBusObjectPath>().path();
      }
      if (remoteSession_.isEmpty()) QThread::msleep(100);
    }
    if (remoteSession_.isEmpty()) {
      return setFailure("no RemoteDesktop session: " + reply.errorMessage().toStdString() + " " +
                        reply.signature().toStdString());
    }
    if (!callSession("Start", {})) return setFailure("the RemoteDesktop session does not start");
  }

  bool callSession(const char* method, const QVariantList& args) {
    QDBusMessage call =
        QDBusMessage::createMethodCall("org.gnome.Mutter.RemoteDesktop", remoteSession_,
                                       "org.gnome.Mutter.RemoteDesktop.Session", method);
    call.setArguments(args);
    return busConnection_.call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
  }

  QTemporaryDir runtime_;
  QProcess bus_;
  QProcess pipewire_;
  QProcess wireplumber_;
  QProcess mutter_;
  QByteArray log_;
  QString busAddress_;
  QString xauthority_;
  QString remoteSession_;
  std::string display_;
  std::string failure_;
  QDBusConnection busConnection_{QString()};
};

}  // namespace kestrel::testing
