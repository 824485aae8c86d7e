// Push-to-talk through KDE Plasma's own GlobalShortcuts portal: kwin_wayland headless with
// XWayland, kglobalaccel inside it, xdg-desktop-portal with the KDE backend, all on a private
// session bus; a native Wayland window has the focus. The radio asks the portal for its
// shortcuts as the program does, the desktop runs "Push to talk" (as its settings do when
// the user tries the shortcut), and the radio keys at the development server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell/platform/linux/portal_global_shortcuts.h"
#include "shell/ptt/desktop/desktop_ptt.h"
#include "support/desktops/kwin_session.h"
#include "support/program/private_session_bus.h"
#include "support/program/ptt_radio_rig.h"
#include "support/program/qt_wait.h"

namespace kestrel::panel {
namespace {

using kestrel::testing::ChildProcess;
using kestrel::testing::KwinSession;
using kestrel::testing::PrivateSessionBus;
using kestrel::testing::waitFor;
using testing::RadioUnit;

class KwinPortalPtt : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = KwinSession::missing(); !missing.empty()) {
      GTEST_SKIP() << missing;
    }
    ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon did not start";
    ASSERT_TRUE(rig_.serverRunning());
  }

  void startDesktop() {
    kwin_ = std::make_unique<KwinSession>(bus_);
    ASSERT_TRUE(kwin_->ok()) << "kwin_wayland did not come up";
    ASSERT_TRUE(kwin_->startPortal()) << "the portal or its KDE backend did not come up";
    foot_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"foot", "--app-id=native-app", "cat"}, kwin_->env());
  }

  PrivateSessionBus bus_;
  std::unique_ptr<KwinSession> kwin_;
  std::unique_ptr<ChildProcess> foot_;
  kestrel::testing::PttRadioRig rig_;
  shell::PttState& ptt_ = rig_.ptt();
  RadioUnit& unit_ = rig_.unit();
  std::unique_ptr<shell::DesktopShortcuts> shortcuts_;
  std::unique_ptr<shell::DesktopPtt> desktop_;
};

TEST_F(KwinPortalPtt, PushToTalkBoundThroughThePortalKeysTheRadio) {
  startDesktop();
  rig_.startPtt();
  ptt_.binding = shell::pack_binding(shell::Binding{shell::BindingKind::Key, 105});  // F13
  ASSERT_TRUE(rig_.startUnit()) << "the unit shows " << unit_.kind();

  desktop_ = std::make_unique<shell::DesktopPtt>(shell::DesktopPttOptions{
      .ptt = &ptt_, .x11HearsEveryWindow = false, .events = {}, .toggle = {}});
  shortcuts_ = shell::make_portal_global_shortcuts("net.kestrelradio.overlay", bus_.address());
  desktop_->bind(*shortcuts_,
                 shell::Shortcut{shell::kShortcutControl | shell::kShortcutShift, "R"});
  ASSERT_TRUE(waitFor([&] { return desktop_->reach() == shell::PttReach::EveryWindow; }, 20000))
      << "KDE did not bind F13 for push-to-talk";

  // kglobalaccel names the portal's client after its session token: "kestrelradio" on
  // Plasma 5.27, "token_kestrelradio" on Plasma 6.
  const auto invoke = [&] {
    for (const char* component : {"kestrelradio", "token_kestrelradio"}) {
      if (bus_.run(std::string("busctl --user call org.kde.kglobalaccel /component/") + component +
                   " org.kde.kglobalaccel.Component invokeShortcut s push-to-talk") == 0) {
        return 0;
      }
    }
    return 1;
  };
  ASSERT_EQ(invoke(), 0);
  ASSERT_TRUE(unit_.waitFor("tx")) << "the unit shows " << unit_.kind();
  // A shortcut run from the settings sends no Deactivated: an Activated within the repeat
  // gap would be the held key repeating, so the second press comes after it.
  kestrel::testing::runLoopFor(static_cast<int>(shell::kPortalRepeatGapMs) + 100);
  ASSERT_EQ(invoke(), 0);
  EXPECT_TRUE(unit_.waitFor("idle")) << "the unit shows " << unit_.kind();
}

}  // namespace
}  // namespace kestrel::panel
