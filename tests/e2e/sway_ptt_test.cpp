// Push-to-talk on a real sway, headless, with XWayland: while a native Wayland window has
// the focus, the X server hears nothing, and a sway key binding that calls the radio's
// session-bus method keys the radio at the development server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "shell/main/remote_control_actions.h"
#include "shell/platform/linux/dbus_remote_control.h"
#include "shell/platform/x11/x11_event_tap.h"
#include "support/desktops/sway_session.h"
#include "support/program/private_session_bus.h"
#include "support/program/ptt_radio_rig.h"

namespace kestrel::panel {
namespace {

using kestrel::testing::ChildProcess;
using kestrel::testing::waitFor;

class SwayPtt : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getuid(), 0u) << "sway runs only as an unprivileged user";
    ASSERT_TRUE(rig_.serverRunning());
    ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon did not start";
    sway_ = std::make_unique<kestrel::testing::SwaySession>(
        bus_.env(), std::string("bindsym --no-repeat F13 exec gdbus call --session --dest ") +
                        shell::kRemoteControlService + " --object-path " +
                        shell::kRemoteControlPath + " --method " + shell::kRemoteControlInterface +
                        ".PttPress\n");
    ASSERT_TRUE(sway_->ok()) << "sway did not come up";
  }

  // foot, a native Wayland terminal, focused as the user's own window would be. It runs cat:
  // left to itself it would run the login shell, and the test's user has none (nologin).
  void focusNativeWindow() {
    foot_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"foot", "--app-id=native-app", "cat"}, sway_->clientEnv());
    ASSERT_TRUE(waitFor([&] { return sway_->focuses("native-app"); }, 20000))
        << "the native window did not get the focus";
  }

  void startRadio() {
    rig_.startPtt(shell::make_x11_event_tap(sway_->display()));
    remote_ = shell::make_dbus_remote_control(bus_.address());
    ASSERT_TRUE(remote_->start(shell::remote_control_actions(rig_.ptt(), app_, {})));
    ASSERT_TRUE(rig_.startUnit()) << "the unit shows " << rig_.unit().kind();
    ASSERT_TRUE(waitFor([&] { return rig_.ptt().tap_run_loop.load() != nullptr; }, 10000))
        << "the X11 tap did not start on XWayland";
  }

  kestrel::testing::PrivateSessionBus bus_;
  std::unique_ptr<kestrel::testing::SwaySession> sway_;
  std::unique_ptr<ChildProcess> foot_;
  kestrel::testing::PttRadioRig rig_;  // its tap stops before XWayland goes
  shell::AppHandle app_;
  std::unique_ptr<shell::RemoteControl> remote_;
};

TEST_F(SwayPtt, ABindingCallingTheBusKeysTheRadioWhileANativeWindowHasTheFocus) {
  focusNativeWindow();
  startRadio();
  testing::RadioUnit& unit = rig_.unit();

  // T goes to the native window: XWayland hears nothing of it.
  ASSERT_TRUE(sway_->typeKey("t"));
  unit.waitFor("tx", 1000);
  EXPECT_EQ(unit.kind(), "idle") << "the X server heard a key of a native window";

  ASSERT_TRUE(sway_->typeKey("F13"));
  ASSERT_TRUE(unit.waitFor("tx")) << "the unit shows " << unit.kind();
  ASSERT_TRUE(sway_->typeKey("F13"));
  EXPECT_TRUE(unit.waitFor("idle")) << "the unit shows " << unit.kind();
}

}  // namespace
}  // namespace kestrel::panel
