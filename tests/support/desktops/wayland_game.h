// The game of a Wayland desktop test: a native GTK window that goes full screen, takes the
// keyboard focus and reports on standard output what reaches it ("ready", "press X Y" in
// window pixels, "key CODE", "focus in", "focus out"); tests/gui/wayland/fullscreen_game.py.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <string>
#include <vector>

#include "support/program/qt_wait.h"

namespace kestrel::testing {

class WaylandGame {
 public:
  // `env`: "NAME=value" entries of the desktop's clients, on top of the test's environment.
  explicit WaylandGame(const std::vector<std::string>& env)
      : WaylandGame(withEntries(QProcessEnvironment::systemEnvironment(), env)) {}
  // `env`: the whole environment of the desktop's clients.
  explicit WaylandGame(QProcessEnvironment env) {
    env.insert("GDK_BACKEND", "wayland");
    env.insert("NO_AT_BRIDGE", "1");
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start("/usr/bin/python3", {KESTREL_WAYLAND_GAME});
    process_.waitForStarted(5000);
  }
  ~WaylandGame() {
    process_.terminate();
    if (!process_.waitForFinished(3000)) process_.kill();
    process_.waitForFinished(3000);
  }
  WaylandGame(const WaylandGame&) = delete;
  WaylandGame& operator=(const WaylandGame&) = delete;

  // Every line the game wrote so far.
  const QStringList& lines() {
    while (process_.canReadLine()) lines_ << QString::fromUtf8(process_.readLine()).trimmed();
    return lines_;
  }
  bool says(const QString& line, int timeoutMs = 5000) {
    return waitFor([&] { return lines().contains(line); }, timeoutMs);
  }
  bool saysPressAt(int x, int y, int timeoutMs = 5000) {
    return says(QString("press %1 %2").arg(x).arg(y), timeoutMs);
  }
  // Whether any key reached it.
  bool heardAKey() {
    for (const QString& line : lines()) {
      if (line.startsWith("key ")) return true;
    }
    return false;
  }
  // Forgets the lines so far, but for the last word on the focus.
  void forget() {
    const bool focused = hasFocus();
    lines_.clear();
    lines_ << (focused ? "focus in" : "focus out");
  }
  bool hasFocus() {
    for (auto it = lines().rbegin(); it != lines().rend(); ++it) {
      if (*it == "focus in") return true;
      if (*it == "focus out") return false;
    }
    return false;
  }
  std::string transcript() { return lines().join(" | ").toStdString(); }

 private:
  static QProcessEnvironment withEntries(QProcessEnvironment env,
                                         const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) {
      const auto split = entry.find('=');
      env.insert(QString::fromStdString(entry.substr(0, split)),
                 QString::fromStdString(entry.substr(split + 1)));
    }
    return env;
  }

  QProcess process_;
  QStringList lines_;
};

}  // namespace kestrel::testing
