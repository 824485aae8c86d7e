// The toggle shortcut on the X11 global-shortcut service, under a real X server: pressed
// with xdotool while another client has the focus, with Caps Lock on, while another client
// holds the whole keyboard, after the keyboard's mapping changed, and taken first by another
// client.
#include "shell/platform/x11/x11_global_shortcuts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell/window/toggle_shortcut.h"
#include "shell/window/toggle_shortcut_commands.h"
#include "support/fakes/fake_shell_window.h"
#include "support/program/qt_wait.h"
// Xlib last.
#include "support/desktops/x11_rig.h"

namespace kestrel::shell {
namespace {

using kestrel::testing::qtApp;
using kestrel::testing::runLoopFor;
using kestrel::testing::waitFor;
using kestrel::testing::xdotool;
using ::testing::Contains;
using testing::FakeShellWindow;
using ::testing::Not;

struct ToggleShortcutOnX11 : ::testing::Test {
  ToggleShortcutOnX11() {
    qtApp();
    service = make_x11_global_shortcuts(server.name());
    windows.add(overlayWindow);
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
  // What the toggles did to the window: "hide" and "show", in order.
  std::vector<std::string> toggles() const {
    std::vector<std::string> seen;
    for (const auto& call : overlay.calls) {
      if (call == "hide" || call == "show") seen.push_back(call);
    }
    return seen;
  }
  // Presses the combination and waits for the window to reach `visible`.
  bool pressTo(const std::string& keys, bool visible) {
    return xdotool("key " + keys, server.name()) &&
           waitFor([&] { return overlay.visible == visible; });
  }

  kestrel::testing::PrivateXServer server;
  std::shared_ptr<FakeShellWindow> overlayWindow = std::make_shared<FakeShellWindow>("main");
  FakeShellWindow& overlay = *overlayWindow;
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

int lastGrabError = Success;
int recordGrabError(Display*, XErrorEvent* error) {
  lastGrabError = error->error_code;
  return 0;
}

// Whether some client (the service, in these tests) holds a passive grab of `keycode` with
// exactly `mask`: another client's attempt at the same grab is refused.
bool grabbedElsewhere(Display* other, KeyCode keycode, unsigned int mask) {
  XSync(other, False);
  lastGrabError = Success;
  auto previous = XSetErrorHandler(recordGrabError);
  XGrabKey(other, keycode, mask, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
  XSync(other, False);
  XSetErrorHandler(previous);
  const bool refused = lastGrabError == BadAccess;
  if (!refused) XUngrabKey(other, keycode, mask, DefaultRootWindow(other));
  XSync(other, False);
  return refused;
}

// A full-screen game's active grab of the whole keyboard, on a window of its own.
struct KeyboardGrab {
  explicit KeyboardGrab(const std::string& display) : d(kestrel::testing::openDisplay(display)) {
    window = XCreateSimpleWindow(d.get(), DefaultRootWindow(d.get()), 0, 0, 300, 200, 0, 0, 0);
    XSelectInput(d.get(), window, StructureNotifyMask);
    XMapWindow(d.get(), window);
    XEvent event;
    do XWindowEvent(d.get(), window, StructureNotifyMask, &event);
    while (event.type != MapNotify);
    result = XGrabKeyboard(d.get(), window, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    XSync(d.get(), False);
  }
  kestrel::testing::DisplayPtr d;
  Window window = 0;
  int result = -1;
};

TEST_F(ToggleShortcutOnX11, EachPressTogglesOnceAlsoWhileAGameHoldsTheKeyboard) {
  ASSERT_TRUE(register_toggle_shortcut(app, kDefaultToggleAccelerator));
  // Both the grab and the raw keys report each press here: still one toggle each.
  ASSERT_TRUE(pressTo("ctrl+shift+r", false));
  ASSERT_TRUE(pressTo("ctrl+shift+r", true));
  runLoopFor(300);
  EXPECT_EQ(toggles(), (std::vector<std::string>{"hide", "show"}));

  // The game's grab silences the passive grab; the raw keys still hear the combination.
  KeyboardGrab game(server.name());
  ASSERT_EQ(game.result, GrabSuccess);
  overlay.calls.clear();
  ASSERT_TRUE(pressTo("ctrl+shift+r", false));
  ASSERT_TRUE(pressTo("ctrl+shift+r", true));
  // Other modifiers held, or the key alone, are other combinations.
  ASSERT_TRUE(xdotool("key ctrl+alt+shift+r r shift+r", server.name()));
  runLoopFor(300);
  EXPECT_EQ(toggles(), (std::vector<std::string>{"hide", "show"}));
}

TEST_F(ToggleShortcutOnX11, AKeyboardMappingChangeMovesTheGrabToTheNewKeyAndNumLockBit) {
  ASSERT_TRUE(register_toggle_shortcut(app, kDefaultToggleAccelerator));
  auto other = kestrel::testing::openDisplay(server.name());
  ASSERT_TRUE(other);
  Display* d = other.get();
  const KeyCode oldR = XKeysymToKeycode(d, XStringToKeysym("r"));
  const KeyCode oldU = XKeysymToKeycode(d, XStringToKeysym("u"));
  ASSERT_TRUE(grabbedElsewhere(d, oldR, ControlMask | ShiftMask));

  // Another layout: "r" and "u" trade keys.
  int perKey = 0;
  KeySym* r = XGetKeyboardMapping(d, oldR, 1, &perKey);
  KeySym* u = XGetKeyboardMapping(d, oldU, 1, &perKey);
  XChangeKeyboardMapping(d, oldR, perKey, u, 1);
  XChangeKeyboardMapping(d, oldU, perKey, r, 1);
  XFree(r);
  XFree(u);
  XSync(d, False);
  ASSERT_TRUE(waitFor([&] { return grabbedElsewhere(d, oldU, ControlMask | ShiftMask); }))
      << "the grab never moved to the key that types r now";
  EXPECT_FALSE(grabbedElsewhere(d, oldR, ControlMask | ShiftMask));
  EXPECT_TRUE(pressTo("ctrl+shift+r", false));
  ASSERT_TRUE(xdotool("key ctrl+shift+u", server.name()));
  runLoopFor(200);
  EXPECT_FALSE(overlay.visible) << "the key that used to type r toggles nothing now";

  // Num Lock moves from Mod2 to Mod3: the grab's Num Lock variants follow it.
  XModifierKeymap* map = XGetModifierMapping(d);
  const KeyCode numLock = XKeysymToKeycode(d, XStringToKeysym("Num_Lock"));
  for (int k = 0; k < map->max_keypermod; ++k) {
    KeyCode& key = map->modifiermap[Mod2MapIndex * map->max_keypermod + k];
    if (key == numLock) key = 0;
  }
  map = XInsertModifiermapEntry(map, numLock, Mod3MapIndex);
  ASSERT_EQ(XSetModifierMapping(d, map), MappingSuccess);
  XFreeModifiermap(map);
  XSync(d, False);
  EXPECT_TRUE(waitFor([&] {
    return grabbedElsewhere(d, oldU, ControlMask | ShiftMask | Mod3Mask);
  })) << "no grab for Num Lock on Mod3";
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
