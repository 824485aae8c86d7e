// The radio's interface on the session bus, as a compositor's key binding would call it
// (`gdbus call` from sway's bindsym, a GNOME custom shortcut): a radio unit assembled as the
// program assembles it, on the shell's in-process channel with the PTT service, against the
// development CAD server, and the interface on a private session bus.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>

#include "shell/main/remote_control_actions.h"
#include "shell/platform/linux/dbus_remote_control.h"
#include "support/program/lasting_bus_connection.h"
#include "support/program/private_session_bus.h"
#include "support/program/ptt_radio_rig.h"

namespace kestrel::panel {
namespace {

using kestrel::testing::PrivateSessionBus;
using kestrel::testing::waitFor;
using ::testing::HasSubstr;
using testing::RadioUnit;

class SessionBusPtt : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig_.serverRunning());
    ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon did not start";
    rig_.startPtt();
    remote_ = shell::make_dbus_remote_control(bus_.address());
    ASSERT_TRUE(remote_->start(shell::remote_control_actions(
        ptt_, app_, [this](shell::ShortcutState state, shell::PressSource) {
          if (state == shell::ShortcutState::Pressed) ++toggles_;
        })));
    caller_ = kestrel::testing::lastingBusConnection(bus_.address(), "caller");
    ASSERT_TRUE(caller_.isConnected());
    ASSERT_TRUE(rig_.startUnit()) << "the unit shows " << unit_.kind();
  }
  void TearDown() override { remote_.reset(); }

  // Calls `method` on the radio's object as another client of the bus would; the reply.
  QDBusMessage call(const QString& interface, const QString& method,
                    const QList<QVariant>& args = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        shell::kRemoteControlService, shell::kRemoteControlPath, interface, method);
    message.setArguments(args);
    QDBusPendingCall pending = caller_.asyncCall(message);
    EXPECT_TRUE(waitFor([&] { return pending.isFinished(); }));
    return pending.reply();
  }
  QDBusMessage call(const QString& method) { return call(shell::kRemoteControlInterface, method); }

  PrivateSessionBus bus_;
  kestrel::testing::PttRadioRig rig_;
  shell::PttState& ptt_ = rig_.ptt();
  RadioUnit& unit_ = rig_.unit();
  shell::AppHandle app_;
  std::unique_ptr<shell::RemoteControl> remote_;
  QDBusConnection caller_{QString()};
  int toggles_ = 0;
};

TEST_F(SessionBusPtt, EachPttPressCallStartsOrStopsATransmission) {
  EXPECT_EQ(call("PttPress").type(), QDBusMessage::ReplyMessage);
  // "tx" shows once the server granted the floor on "tx_start".
  ASSERT_TRUE(unit_.waitFor("tx")) << "the unit shows " << unit_.kind();
  EXPECT_EQ(call("PttPress").type(), QDBusMessage::ReplyMessage);
  EXPECT_TRUE(unit_.waitFor("idle")) << "the unit shows " << unit_.kind();
}

TEST_F(SessionBusPtt, TheToggleShortcutCallActsAsOnePress) {
  EXPECT_EQ(call("ToggleShortcut").type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(toggles_, 1);
}

TEST_F(SessionBusPtt, OnlyItsMethodsAndTheTalkModeAnswerAndTheMethodsTakeNoArguments) {
  const QDBusMessage introspection = call("org.freedesktop.DBus.Introspectable", "Introspect");
  ASSERT_EQ(introspection.type(), QDBusMessage::ReplyMessage);
  const std::string xml = introspection.arguments().value(0).toString().toStdString();
  for (const char* method : {"PttPress", "PttDown", "PttUp", "ToggleShortcut", "Show", "Hide"}) {
    EXPECT_THAT(xml, HasSubstr(std::string("<method name=\"") + method + "\""));
  }
  EXPECT_EQ(call("Quit").errorName().toStdString(), "org.freedesktop.DBus.Error.UnknownMethod");
  EXPECT_EQ(
      call(shell::kRemoteControlInterface, "PttPress", {QString("x")}).errorName().toStdString(),
      "org.freedesktop.DBus.Error.InvalidArgs");
  // The talk mode is the one property: nothing else of the program's state can be read
  // through the bus.
  const QDBusMessage properties =
      call("org.freedesktop.DBus.Properties", "GetAll", {QString(shell::kRemoteControlInterface)});
  ASSERT_EQ(properties.type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(qdbus_cast<QVariantMap>(properties.arguments().value(0)),
            (QVariantMap{{"TalkMode", QString("toggle")}}));
  unit_.waitFor("tx", 300);
  EXPECT_EQ(unit_.kind(), "idle") << "a refused call keyed the radio";
}

TEST_F(SessionBusPtt, ASecondInstanceNeitherTakesTheNameNorWaitsForIt) {
  auto second = shell::make_dbus_remote_control(bus_.address());
  Result<void> started = second->start({});
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(),
            "net.kestrelradio.overlay is owned by another instance on this "
            "session bus");
  second.reset();
  EXPECT_EQ(call("PttPress").type(), QDBusMessage::ReplyMessage);
  EXPECT_TRUE(unit_.waitFor("tx")) << "the first instance no longer answers";
}

}  // namespace
}  // namespace kestrel::panel
