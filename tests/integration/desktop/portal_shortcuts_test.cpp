// Push-to-talk and the toggle shortcut through the desktop's GlobalShortcuts portal: the
// client against a stand-in portal on a private session bus, which the test drives to send
// Activated and Deactivated as a desktop would when the user presses the key.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>

#include "shell/platform/linux/portal_global_shortcuts.h"
#include "shell/ptt/desktop/desktop_ptt.h"
#include "shell/ptt/tap_dispatch.h"
#include "support/program/lasting_bus_connection.h"
#include "support/program/private_session_bus.h"
#include "support/program/qt_wait.h"
#include "unit/ptt/ptt_support.h"

namespace kestrel::shell {
namespace {

using namespace testing;  // NOLINT: the helpers of ptt_support.h
using kestrel::testing::ChildProcess;
using kestrel::testing::PrivateSessionBus;
using kestrel::testing::waitFor;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Standard error as it grows, read while the event loop runs.
class StderrLog {
 public:
  StderrLog() { ::testing::internal::CaptureStderr(); }
  ~StderrLog() { (void)::testing::internal::GetCapturedStderr(); }
  const std::string& text() {
    text_ += ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    return text_;
  }
  bool has(const std::string& part) { return text().find(part) != std::string::npos; }

 private:
  std::string text_;
};

const std::string kPressF13 = R"(ptt://press {"kind":"key","code":105})";
const std::string kReleaseF13 = R"(ptt://release {"kind":"key","code":105})";

class PortalShortcuts : public ::testing::Test {
 protected:
  void SetUp() override {
    kestrel::testing::qtApp();
    ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon did not start";
    control_ = kestrel::testing::lastingBusConnection(bus_.address(), "control");
    ASSERT_TRUE(control_.isConnected());
  }
  void TearDown() override {
    portal_.reset();
    shortcuts_.reset();
  }

  // The stand-in, answering on the bus; `mode` as its command line takes it.
  void startPortal(const std::string& mode = {}) {
    std::vector<std::string> argv = {"/usr/bin/python3", KESTREL_STANDIN_PORTAL};
    if (!mode.empty()) argv.push_back(mode);
    portal_ = std::make_unique<ChildProcess>(argv, std::vector<std::string>{bus_.env()});
    ASSERT_TRUE(waitFor(
        [&] { return control_.interface()->isServiceRegistered("org.freedesktop.portal.Desktop"); },
        10000))
        << "the stand-in portal did not come up";
  }

  // Binds through the portal, push-to-talk being `binding`; returns what it took.
  void bind(const Binding& binding) {
    started_.state.binding = pack_binding(binding);
    shortcuts_ = make_portal_global_shortcuts("net.kestrelradio.overlay", bus_.address());
    desktop_ = std::make_unique<DesktopPtt>(DesktopPttOptions{
        .ptt = &started_.state,
        .x11HearsEveryWindow = false,
        .events = {},
        .toggle = [this](ShortcutState state, PressSource source) {
          toggles_.push_back(std::string(state == ShortcutState::Pressed ? "pressed" : "released") +
                             (source == PressSource::Portal ? " by the portal" : " elsewhere"));
        }});
    desktop_->bind(*shortcuts_, Shortcut{kShortcutControl | kShortcutShift, "R"});
  }

  // A method of the stand-in's control interface, waited for while the loop runs.
  std::string control(const QString& method, const QList<QVariant>& args = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
        "net.kestrelradio.test.PortalControl", method);
    call.setArguments(args);
    QDBusPendingCall pending = control_.asyncCall(call);
    EXPECT_TRUE(waitFor([&] { return pending.isFinished(); }));
    const QDBusMessage reply = pending.reply();
    EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    return reply.arguments().isEmpty() ? std::string()
                                       : reply.arguments()[0].toString().toStdString();
  }

  // Lets the signals the stand-in just sent arrive.
  std::vector<std::string> eventsAfterAWhile() {
    kestrel::testing::runLoopFor(150);
    return drain(started_.state);
  }

  PrivateSessionBus bus_;
  QDBusConnection control_{QString()};
  std::unique_ptr<ChildProcess> portal_;
  StartedState started_;
  std::unique_ptr<DesktopShortcuts> shortcuts_;
  std::unique_ptr<DesktopPtt> desktop_;
  std::vector<std::string> toggles_;
};

TEST_F(PortalShortcuts, F13BoundThroughThePortalKeysTheRadioFromEveryWindow) {
  startPortal();
  StderrLog log;
  bind({BindingKind::Key, 105});
  ASSERT_TRUE(waitFor([&] { return desktop_->reach() == PttReach::EveryWindow; }));
  EXPECT_EQ(log.text(),
            "[ptt] desktop shortcuts: push-to-talk F13, show/hide CTRL+SHIFT+r\n"
            "[ptt] push-to-talk F13 works in every window\n");
  EXPECT_EQ(control("Asked"), "push-to-talk=F13;show-hide=CTRL+SHIFT+r binds=1");

  // A held key repeats Activated (GNOME 48, KWin 6): one press until its Deactivated.
  control("Activate", {"push-to-talk"});
  control("Activate", {"push-to-talk"});
  control("Activate", {"push-to-talk"});
  EXPECT_THAT(eventsAfterAWhile(), ElementsAre(kPressF13));
  control("Deactivate", {"push-to-talk"});
  EXPECT_THAT(eventsAfterAWhile(), ElementsAre(kReleaseF13));
  control("Activate", {"push-to-talk"});
  control("Deactivate", {"push-to-talk"});
  EXPECT_THAT(eventsAfterAWhile(), ElementsAre(kPressF13, kReleaseF13));
}

TEST_F(PortalShortcuts, TheSamePressHeardByTheTapAndThePortalKeysTheRadioOnce) {
  startPortal();
  bind({BindingKind::Key, 105});
  ASSERT_TRUE(waitFor([&] { return desktop_->reach() == PttReach::EveryWindow; }));
  // An X11 window has the focus: the X server hears the key and the desktop delivers its
  // shortcut too, a little later.
  dispatch_tap_event(started_.state, keyDown(105));
  control("Activate", {"push-to-talk"});
  dispatch_tap_event(started_.state, keyUp(105));
  control("Deactivate", {"push-to-talk"});
  EXPECT_THAT(eventsAfterAWhile(), ElementsAre(kPressF13, kReleaseF13));
}

TEST_F(PortalShortcuts, ADesktopThatBindsAtSessionCreationIsNotAskedAgain) {
  startPortal("--bind-at-create");
  bind({BindingKind::Key, 105});
  ASSERT_TRUE(waitFor([&] { return desktop_->reach() == PttReach::EveryWindow; }));
  EXPECT_EQ(control("Asked"), "push-to-talk=F13;show-hide=CTRL+SHIFT+r binds=0");
}

TEST_F(PortalShortcuts, TheToggleShortcutFromThePortalShowsAndHidesThroughItsOwnEdge) {
  startPortal();
  bind(kDefaultBinding);
  ASSERT_TRUE(waitFor([&] { return control("Asked").find("binds=1") != std::string::npos; }));
  control("Activate", {"show-hide"});
  control("Deactivate", {"show-hide"});
  waitFor([&] { return toggles_.size() >= 2; }, 3000);
  kestrel::testing::runLoopFor(150);  // time for a signal taken twice to show
  EXPECT_THAT(toggles_, ElementsAre("pressed by the portal", "released by the portal"));
  EXPECT_THAT(drain(started_.state), IsEmpty());
}

TEST_F(PortalShortcuts, ATypingKeyIsNotSuggestedAndWorksEverywhereOnceTheUserGivesIt) {
  startPortal();
  StderrLog log;
  bind(kDefaultBinding);
  ASSERT_TRUE(waitFor([&] { return control("Asked").find("binds=1") != std::string::npos; }));
  // T would stop typing in every other application: the desktop is not asked to take it.
  EXPECT_EQ(control("Asked"), "push-to-talk=;show-hide=CTRL+SHIFT+r binds=1");
  kestrel::testing::runLoopFor(100);
  EXPECT_EQ(desktop_->reach(), PttReach::X11Windows);
  // The user gives it a key in the desktop's settings.
  control("SetTrigger", {"push-to-talk", "F14"});
  ASSERT_TRUE(waitFor([&] { return log.has("desktop shortcut F14 works in every window"); }));
  EXPECT_EQ(desktop_->reach(), PttReach::X11Windows);  // T itself still only over X11 windows
  control("SetTrigger", {"push-to-talk", "T"});
  EXPECT_TRUE(waitFor([&] { return desktop_->reach() == PttReach::EveryWindow; }));
  control("Activate", {"push-to-talk"});
  control("Deactivate", {"push-to-talk"});
  EXPECT_THAT(eventsAfterAWhile(), ElementsAre(kPressT, kReleaseT));
}

TEST_F(PortalShortcuts, WithoutAPortalTheReasonIsLoggedAndPushToTalkStaysOnX11) {
  StderrLog log;
  bind(kDefaultBinding);
  ASSERT_TRUE(waitFor([&] { return log.has("[ptt] desktop shortcuts unavailable"); }));
  EXPECT_THAT(log.text(),
              HasSubstr("[ptt] desktop shortcuts unavailable: no GlobalShortcuts portal: "));
  EXPECT_EQ(desktop_->reach(), PttReach::X11Windows);
}

}  // namespace
}  // namespace kestrel::shell
