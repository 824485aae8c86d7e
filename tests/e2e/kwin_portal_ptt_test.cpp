// Push-to-talk through KDE Plasma's own GlobalShortcuts portal: kwin_wayland headless with
// XWayland, kglobalaccel inside it, xdg-desktop-portal with the KDE backend, all on a private
// session bus; a native Wayland window has the focus. The radio asks the portal for its
// shortcuts as the program does, the desktop runs "Push to talk" (as its settings do when
// the user tries the shortcut), and the radio keys at the development server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "shell/desktop/desktop_ptt.h"
#include "shell/platform/linux/portal_global_shortcuts.h"
#include "support/private_session_bus.h"
#include "support/ptt_radio_rig.h"

namespace kestrel::panel {
namespace {

using kestrel::testing::ChildProcess;
using kestrel::testing::PrivateSessionBus;
using kestrel::testing::waitFor;
using testing::RadioUnit;

constexpr const char* kKwin = "/usr/bin/kwin_wayland";
constexpr const char* kPortal = "/usr/libexec/xdg-desktop-portal";
constexpr const char* kKdePortal = "/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde";

class KwinPortalPtt : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {kKwin, kPortal, kKdePortal}) {
      if (!std::filesystem::exists(program)) GTEST_SKIP() << program << " is not installed";
    }
    char dir[] = "/tmp/kestrel-kwin-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    runtime_ = dir;
    chmod(runtime_.c_str(), 0700);
    ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon did not start";
    ASSERT_TRUE(rig_.serverRunning());
  }
  void TearDown() override {
    shortcuts_.reset();
    foot_.reset();
    portal_.reset();
    kdePortal_.reset();
    kwin_.reset();
    std::error_code ignored;
    if (!runtime_.empty()) std::filesystem::remove_all(runtime_, ignored);
  }

  std::vector<std::string> env() const {
    return {"XDG_RUNTIME_DIR=" + runtime_,
            "HOME=" + runtime_,
            bus_.env(),
            "XDG_CURRENT_DESKTOP=KDE",
            "XDG_SESSION_TYPE=wayland",
            "WAYLAND_DISPLAY=wayland-kestrel",
            "QT_QPA_PLATFORM=offscreen",
            "DISPLAY=",
            "KWIN_WAYLAND_NO_PERMISSION_CHECKS=1"};
  }
  bool onBus(const std::string& name) const {
    std::string out;
    return bus_.run("busctl --user status " + name + " >/dev/null", &out) == 0;
  }

  void startDesktop() {
    // A copy of kwin_wayland, without the file capability that stops it from starting
    // outside a login session.
    const std::string kwin = runtime_ + "/kwin_wayland";
    std::filesystem::copy_file(kKwin, kwin);
    kwin_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{kwin, "--virtual", "--xwayland", "--socket", "wayland-kestrel",
                                 "--width", "1280", "--height", "720"},
        env());
    ASSERT_TRUE(waitFor([&] { return onBus("org.kde.kglobalaccel"); }, 30000))
        << "kwin_wayland did not come up";
    kdePortal_ = std::make_unique<ChildProcess>(std::vector<std::string>{kKdePortal}, env());
    ASSERT_TRUE(waitFor([&] { return onBus("org.freedesktop.impl.portal.desktop.kde"); }, 20000))
        << "the KDE portal backend did not come up";
    portal_ = std::make_unique<ChildProcess>(std::vector<std::string>{kPortal}, env());
    ASSERT_TRUE(waitFor([&] { return onBus("org.freedesktop.portal.Desktop"); }, 20000))
        << "xdg-desktop-portal did not come up";
    foot_ = std::make_unique<ChildProcess>(std::vector<std::string>{"foot", "--app-id=native-app"},
                                           env());
  }

  std::string runtime_;
  PrivateSessionBus bus_;
  std::unique_ptr<ChildProcess> kwin_, kdePortal_, portal_, foot_;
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

  const std::string invoke =
      "busctl --user call org.kde.kglobalaccel /component/kestrelradio "
      "org.kde.kglobalaccel.Component invokeShortcut s push-to-talk";
  ASSERT_EQ(bus_.run(invoke), 0);
  ASSERT_TRUE(unit_.waitFor("tx")) << "the unit shows " << unit_.kind();
  ASSERT_EQ(bus_.run(invoke), 0);
  EXPECT_TRUE(unit_.waitFor("idle")) << "the unit shows " << unit_.kind();
}

}  // namespace
}  // namespace kestrel::panel
