// The talk modes end to end, on every route a press takes: the X11 tap hearing a key pressed in
// another application (xdotool), the desktop's shortcut portal (a stand-in repeating Activated
// while the key is held, as GNOME 48 does) and the session-bus calls a compositor binding makes
// (PttDown, PttUp). Each mode, route and press length is judged by what the development CAD
// server sees: when it granted the floor (tx_start) and when the transmission was released
// (tx_stop).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <chrono>
#include <optional>

#include "shell/main/remote_control_actions.h"
#include "shell/platform/linux/dbus_remote_control.h"
#include "shell/platform/linux/portal_global_shortcuts.h"
#include "shell/platform/x11/x11_event_tap.h"
#include "shell/ptt/desktop/desktop_ptt.h"
#include "support/program/lasting_bus_connection.h"
#include "support/program/private_session_bus.h"
#include "support/program/ptt_radio_rig.h"
// Xlib last.
#include "support/desktops/x11_rig.h"

namespace kestrel::panel {
namespace {

using kestrel::testing::ChildProcess;
using kestrel::testing::PrivateSessionBus;
using kestrel::testing::waitFor;
using kestrel::testing::xdotool;
using Clock = std::chrono::steady_clock;

enum class Route { Tap, Portal, Bus };

const char* routeName(Route route) {
  switch (route) {
    case Route::Tap:
      return "X11 tap";
    case Route::Portal:
      return "portal";
    case Route::Bus:
      return "session bus";
  }
  return "?";
}

int64_t msSince(Clock::time_point from) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from).count();
}

// The server's log read as the floor's story since mark(): when it granted the floor and
// when the transmission was released, in ms after the mark.
class FloorWatch {
 public:
  explicit FloorWatch(kestrel::testing::CadSimProcess& server) : server_(server) {}

  void mark() {
    seen_ = server_.logLines().size();
    from_ = Clock::now();
    granted_.reset();
    released_.reset();
  }
  // Reads the lines that arrived since the last look.
  void look() {
    const auto lines = server_.logLines();
    for (; seen_ < lines.size(); ++seen_) {
      const std::string& line = lines[seen_];
      if (line.find("granted the floor") != std::string::npos && !granted_) {
        granted_ = msSince(from_);
      }
      if (line.find("ended: released") != std::string::npos && !released_) {
        released_ = msSince(from_);
      }
    }
  }
  int64_t now() const { return msSince(from_); }
  const std::optional<int64_t>& granted() const { return granted_; }
  const std::optional<int64_t>& released() const { return released_; }

 private:
  kestrel::testing::CadSimProcess& server_;
  size_t seen_ = 0;
  Clock::time_point from_;
  std::optional<int64_t> granted_;
  std::optional<int64_t> released_;
};

class TalkModes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig_.serverRunning());
    ASSERT_TRUE(game_.ok());
    ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon did not start";
    caller_ = kestrel::testing::lastingBusConnection(bus_.address(), "caller");
    ASSERT_TRUE(caller_.isConnected());
    portal_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/python3", KESTREL_STANDIN_PORTAL, "--repeat-hz=15"},
        std::vector<std::string>{bus_.env()});
    ASSERT_TRUE(waitFor([&] {
      return caller_.interface()->isServiceRegistered("org.freedesktop.portal.Desktop");
    }));

    rig_.startPtt(shell::make_x11_event_tap(server_.name()));
    desktop_ = std::make_unique<shell::DesktopPtt>(
        shell::DesktopPttOptions{.ptt = &ptt_, .x11HearsEveryWindow = false});
    shortcuts_ = shell::make_portal_global_shortcuts("net.kestrelradio.overlay", bus_.address());
    desktop_->bind(*shortcuts_, std::nullopt);
    remote_ = shell::make_dbus_remote_control(bus_.address());
    ASSERT_TRUE(remote_->start(shell::remote_control_actions(ptt_, app_, {}, &rig_.talkMode())));
    ASSERT_TRUE(rig_.startUnit()) << "the unit shows " << unit_.kind();
    ASSERT_TRUE(waitFor([&] { return ptt_.tap_run_loop.load() != nullptr; }));
  }
  void TearDown() override { remote_.reset(); }

  void call(const QString& service, const QString& path, const QString& interface,
            const QString& method, const QList<QVariant>& args = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(args);
    QDBusPendingCall pending = caller_.asyncCall(message);
    ASSERT_TRUE(waitFor([&] { return pending.isFinished(); }));
    ASSERT_NE(pending.reply().type(), QDBusMessage::ErrorMessage)
        << pending.reply().errorMessage().toStdString();
  }

  // The key goes down (true) or up through `route`.
  void key(Route route, bool down) {
    switch (route) {
      case Route::Tap:
        ASSERT_TRUE(xdotool(down ? "keydown t" : "keyup t", server_.name()));
        break;
      case Route::Portal:
        call("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
             "net.kestrelradio.test.PortalControl", down ? "Press" : "Release",
             {QString("push-to-talk")});
        break;
      case Route::Bus:
        call(shell::kRemoteControlService, shell::kRemoteControlPath,
             shell::kRemoteControlInterface, down ? "PttDown" : "PttUp");
        break;
    }
  }

  // Runs the loop for `ms`, reading the server's log as it goes.
  void watchFor(int ms) {
    waitFor(
        [&] {
          floor_.look();
          return false;
        },
        ms);
  }
  bool watchUntilReleased(int ms) {
    return waitFor(
        [&] {
          floor_.look();
          return floor_.released().has_value();
        },
        ms);
  }

  kestrel::testing::PrivateXServer server_;
  kestrel::testing::FocusedWindow game_{server_.name()};
  PrivateSessionBus bus_;
  QDBusConnection caller_{QString()};
  std::unique_ptr<ChildProcess> portal_;
  kestrel::testing::PttRadioRig rig_{kestrel::testing::CadSimProcess::Log::kept};
  shell::PttState& ptt_ = rig_.ptt();
  testing::RadioUnit& unit_ = rig_.unit();
  shell::AppHandle app_;
  std::unique_ptr<shell::DesktopShortcuts> shortcuts_;
  std::unique_ptr<shell::DesktopPtt> desktop_;
  std::unique_ptr<shell::RemoteControl> remote_;
  FloorWatch floor_{rig_.server()};
};

TEST_F(TalkModes, EachModeOnEachRouteKeysTheServerAsLongAsItShould) {
  struct Case {
    TalkMode mode;
    int holdMs;
    bool latches;  // the release leaves the transmission on; the next press ends it
  };
  const std::vector<Case> cases = {
      {TalkMode::Toggle, 100, true},    {TalkMode::Toggle, 1000, true},
      {TalkMode::Hold, 100, false},     {TalkMode::Hold, 1000, false},
      {TalkMode::TapOrHold, 100, true}, {TalkMode::TapOrHold, 1000, false},
  };
  for (Route route : {Route::Tap, Route::Portal, Route::Bus}) {
    for (const Case& c : cases) {
      const std::string name = std::string(talk_mode_name(c.mode)) + ", " + routeName(route) +
                               ", " + std::to_string(c.holdMs) + " ms";
      SCOPED_TRACE(name);
      (void)rig_.talkMode().set(c.mode);  // kept in memory only: "no configuration directory"
      kestrel::testing::runLoopFor(50);   // the unit hears of the mode

      floor_.mark();
      key(route, true);
      watchFor(c.holdMs);
      ASSERT_FALSE(floor_.released()) << "tx_stop while the key was held";
      ASSERT_TRUE(floor_.granted()) << "no tx_start while the key was held";
      const int64_t releasedAt = floor_.now();
      key(route, false);

      if (c.latches) {
        watchFor(500);
        EXPECT_FALSE(floor_.released()) << "tx_stop at the release";
        key(route, true);
        key(route, false);
        EXPECT_TRUE(watchUntilReleased(3000)) << "the next press sent no tx_stop";
      } else {
        ASSERT_TRUE(watchUntilReleased(3000)) << "no tx_stop after the release";
        // The last syllable's tail went out before the gate closed.
        EXPECT_GE(*floor_.released() - releasedAt, 140);
      }
      EXPECT_TRUE(unit_.waitFor("idle")) << "the unit shows " << unit_.kind();
      // Another route starting this soon would be the same press heard late.
      kestrel::testing::runLoopFor(static_cast<int>(shell::kEchoWindowMs) + 50);
    }
  }
}

}  // namespace
}  // namespace kestrel::panel
