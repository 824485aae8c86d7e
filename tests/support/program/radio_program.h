// kestrel-radio itself as a desktop test runs it: the program built for the development server
// on its fixed loopback port (the test runs in a network namespace of its own), with a home
// folder of its own that outlives a restart (the window position lives there), a session bus
// with an unlocked keyring (the device token), and a private sound server. Also where the radio
// shows in a screenshot of the desktop, and what the server knows of the unit.
#pragma once

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/audio/pulse_daemon.h"
#include "support/program/cad_sim_process.h"
#include "support/program/private_session_bus.h"

namespace kestrel::testing {

class RadioProgram {
 public:
  RadioProgram() {
    if (!bus_.address().empty()) {
      bus_.run("env HOME='" + home_.path().toStdString() +
               "' sh -c 'printf kestrel-test-keyring | gnome-keyring-daemon --unlock "
               "--components=secrets >/dev/null'");
    }
  }
  ~RadioProgram() { stop(); }
  RadioProgram(const RadioProgram&) = delete;
  RadioProgram& operator=(const RadioProgram&) = delete;

  // Why the program cannot be started, or empty.
  std::string failure() const {
    if (bus_.address().empty()) return "dbus-daemon did not start";
    if (!pulse_.error().empty()) return pulse_.error();
    if (!server_.running()) {
      return "kestrel-cad-sim did not start on its fixed port: " + server_.startFailure();
    }
    return {};
  }
  const PrivateSessionBus& bus() const { return bus_; }
  CadSimProcess& server() { return server_; }

  // Starts the program as a client of the desktop whose environment is `desktopEnv`
  // ("NAME=value" entries; its session bus is replaced by ours).
  bool start(const std::vector<std::string>& desktopEnv) {
    stop();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const std::string& entry : desktopEnv) {
      const auto split = entry.find('=');
      env.insert(QString::fromStdString(entry.substr(0, split)),
                 QString::fromStdString(entry.substr(split + 1)));
    }
    env.insert("HOME", home_.path());
    env.insert("XDG_CONFIG_HOME", home_.path() + "/.config");
    env.insert("XDG_DATA_HOME", home_.path() + "/.local/share");
    env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(bus_.address()));
    env.insert("PULSE_SERVER", QString::fromStdString(pulse_.server()));
    process_ = std::make_unique<QProcess>();
    process_->setProcessEnvironment(env);
    process_->start(KESTREL_RADIO_E2E_BINARY, {});
    return process_->waitForStarted(5000);
  }
  // Ends it as the end of a session does (SIGTERM), so that it saves its place.
  void stop() {
    if (!process_ || process_->state() == QProcess::NotRunning) return;
    process_->terminate();
    if (!process_->waitForFinished(5000)) process_->kill();
    process_->waitForFinished(5000);
    errors();
  }
  bool running() const { return process_ && process_->state() == QProcess::Running; }
  // Everything the program wrote to standard error so far.
  std::string errors() {
    if (process_) errors_ += process_->readAllStandardError().toStdString();
    return errors_;
  }

  // Our unit's field at the server, or null while the server knows no unit.
  nlohmann::json unitField(const char* name) {
    const auto [status, body] = server_.request("GET", "/sim/state");
    if (status != 200) return {};
    const auto state = nlohmann::json::parse(body.toStdString(), nullptr, false);
    if (!state.is_object() || state["units"].size() != 1) return {};
    return state["units"][0][name];
  }
  bool onTheAir() { return unitField("channel").is_string(); }
  bool talking() { return unitField("talking") == true; }

 private:
  QTemporaryDir home_;
  PrivateSessionBus bus_;
  PulseDaemon pulse_;
  CadSimProcess server_{{"--auto-approve"}, KESTREL_E2E_PORT};
  std::unique_ptr<QProcess> process_;
  std::string errors_;
};

// Where the radio shows in a screenshot over a light full-screen window: the bounding box of
// its dark body (the chassis and the antenna; the drop shadow is lighter). Empty when none.
inline QRect radioOnScreen(const QImage& screenshot) {
  const QImage shot = screenshot.convertToFormat(QImage::Format_RGB32);
  QRect box;
  for (int y = 0; y < shot.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
    for (int x = 0; x < shot.width(); ++x) {
      if (qGray(row[x]) < 80) box = box.united(QRect(x, y, 1, 1));
    }
  }
  return box;
}

}  // namespace kestrel::testing
