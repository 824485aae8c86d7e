// The toggle shortcut on the X11 global-shortcut service, under a real X server: pressed
// with xdotool while another client has the focus, with Caps Lock on, and taken first by
// another client.
#include "shell/platform/x11/x11_global_shortcuts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell/window/toggle_shortcut.h"
#include "shell/window/toggle_shortcut_commands.h"
#include "support/fake_shell_window.h"
#include "support/qt_wait.h"
// Xlib last.
#include "support/x11_rig.h"

namespace kestrel::shell {
namespace {

using kestrel::testing::qtApp;
using kestrel::testing::waitFor;
using kestrel::testing::xdotool;
using ::testing::Contains;
using testing::FakeShellWindow;
using ::testing::Not;

struct ToggleShortcutOnX11 : ::testing::Test {
  ToggleShortcutOnX11() {
    qtApp();
    service = make_x11_global_shortcuts(server.name());
    windows.add(overlay);
    app = {.windows = &windows,
           .runOnMainThread = [](std::function<void()>) { return true; },
           .shortcuts = service.get(),
           .toggleShortcut = &state};
    register_toggle_shortcut_commands(commands, app);
  }
  Result<Json> set(const std::string& accelerator) {
    return *commands.dispatch("set_toggle_shortcut", {{"accelerator", accelerator}});
  }
  Json get() { return commands.dispatch("get_toggle_shortcut", Json::object())->value(); }
  // Presses the combination and waits for the window to reach `visible`.
  bool pressTo(const std::string& keys, bool visible) {
    return xdotool("key " + keys, server.name()) &&
           waitFor([&] { return overlay.visible == visible; });
  }

  kestrel::testing::PrivateXServer server;
  FakeShellWindow overlay{"main"};
  WindowRegistry windows;
  std::unique_ptr<GlobalShortcutService> service;
  ToggleShortcut state;
  AppHandle app;
  CommandTable commands;
};

TEST_F(ToggleShortcutOnX11, ControlShiftRTogglesTheWindowFromAnotherApplication) {
  kestrel::testing::FocusedWindow game(server.name());
  ASSERT_TRUE(game.ok());
  ASSERT_TRUE(register_toggle_shortcut(app, kDefaultToggleAccelerator));
  ASSERT_TRUE(pressTo("ctrl+shift+r", false));
  ASSERT_TRUE(pressTo("ctrl+shift+r", true));
  // Caps Lock changes the modifier state the X server compares; the grab covers it.
  ASSERT_TRUE(xdotool("key Caps_Lock", server.name()));
  EXPECT_TRUE(pressTo("ctrl+shift+r", false));
  ASSERT_TRUE(xdotool("key Caps_Lock", server.name()));
  // Another spelling of the same combination keeps the registration and its text.
  ASSERT_TRUE(set("Shift+Ctrl+r"));
  EXPECT_EQ(get(), Json("CommandOrControl+Shift+R"));
  EXPECT_TRUE(pressTo("ctrl+shift+r", true));
  // The grab keeps the combination from the focused window; other keys still reach it.
  ASSERT_TRUE(xdotool("key a", server.name()));
  ASSERT_TRUE(kestrel::testing::waitUntil([&] {
    auto keys = game.keyPresses();
    return std::find(keys.begin(), keys.end(), "a") != keys.end();
  }));
  EXPECT_THAT(game.keyPresses(), Not(Contains("r")));
}

TEST_F(ToggleShortcutOnX11, ACombinationAnotherClientHoldsCannotBeRegistered) {
  auto other = kestrel::testing::openDisplay(server.name());
  ASSERT_TRUE(other);
  const KeyCode r = XKeysymToKeycode(other.get(), XStringToKeysym("r"));
  XGrabKey(other.get(), r, ControlMask | ShiftMask, DefaultRootWindow(other.get()), False,
           GrabModeAsync, GrabModeAsync);
  XSync(other.get(), False);

  ASSERT_TRUE(set("Alt+F9"));
  auto refused = set(kDefaultToggleAccelerator);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "could not register 'CommandOrControl+Shift+R': the combination is held by another "
            "application");
  EXPECT_EQ(get(), Json(nullptr));
  // The old shortcut is gone too, and nothing of the failed one stays grabbed.
  ASSERT_TRUE(xdotool("key alt+F9", server.name()));
  other.reset();
  ASSERT_TRUE(set(kDefaultToggleAccelerator));
  EXPECT_TRUE(pressTo("ctrl+shift+r", false));
}

}  // namespace
}  // namespace kestrel::shell
