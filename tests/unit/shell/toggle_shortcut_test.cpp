// The toggle shortcut over a recording global-shortcut service: the accelerator parser,
// registration and replacement, the failures and the state they leave, the two commands
// and what a press does to the window.
#include "shell/window/toggle_shortcut.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "shell/window/toggle_shortcut_commands.h"
#include "support/fakes/fake_shell_window.h"

namespace kestrel::shell {
namespace {

using ::testing::ElementsAre;
using testing::FakeShellWindow;
using ::testing::IsEmpty;

TEST(Accelerator, SpellingsOfOneCombinationParseToTheSameShortcut) {
  // Case, order and the Ctrl, Control, CmdOrCtrl and CommandOrControl spellings must all disappear
  // in parsing, because shortcuts are compared as a modifier mask plus a key name.
  const Shortcut controlShiftR{kShortcutControl | kShortcutShift, "R"};
  for (const char* text : {"CommandOrControl+Shift+R", "Shift+CmdOrCtrl+r", "ctrl+SHIFT+R",
                           "Control+Shift+R", "Shift+R+Ctrl"}) {
    auto parsed = parse_accelerator(text);
    ASSERT_TRUE(parsed) << text << ": " << parsed.error();
    EXPECT_EQ(parsed.value(), controlShiftR) << text;
  }
  struct Case {
    const char* text;
    Shortcut shortcut;
  };
  // Cmd and Super give the same modifier, as do Option and Alt. Keys are stored under one name:
  // ArrowUp becomes Up, Return becomes Enter and "-" becomes Minus. F13 alone gives mask 0, so a
  // key needs no modifier.
  for (const Case& c :
       {Case{"Cmd+Option+F24", {kShortcutSuper | kShortcutAlt, "F24"}},
        Case{"Super+Alt+Space", {kShortcutSuper | kShortcutAlt, "Space"}}, Case{"F13", {0, "F13"}},
        Case{"Ctrl+ArrowUp", {kShortcutControl, "Up"}}, Case{"Alt+Return", {kShortcutAlt, "Enter"}},
        Case{"Shift+7", {kShortcutShift, "7"}}, Case{"Ctrl+-", {kShortcutControl, "Minus"}}}) {
    auto parsed = parse_accelerator(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
    EXPECT_EQ(parsed.value(), c.shortcut) << c.text;
  }
}

TEST(Accelerator, TextsThatNameNoSingleKnownKeyAreRefusedWithTheReason) {
  // Function keys stop at F24, so F0 and F25 are unknown. "Ctrl++R" splits into "Ctrl", an empty
  // part and "R", and the empty part is what gets refused.
  const std::map<std::string, std::string> refusals = {
      {"Ctrl+Shift+Bogus", "unknown key or modifier 'Bogus'"},
      {"Ctrl+F25", "unknown key or modifier 'F25'"},
      {"Ctrl+F0", "unknown key or modifier 'F0'"},
      {"Ctrl+Shift", "no key, only modifiers"},
      {"Ctrl+A+B", "more than one key: 'A' and 'B'"},
      {"Ctrl++R", "empty part in the accelerator"},
      {"", "empty part in the accelerator"},
  };
  for (const auto& [text, reason] : refusals) {
    auto parsed = parse_accelerator(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error(), reason) << text;
  }
}

// Records registrations; refuses or throws on request.
struct RecordingShortcuts : GlobalShortcutService {
  Result<void> registerShortcut(const Shortcut& shortcut, ShortcutHandler handler) override {
    // Recorded before the throw or the refusal, so failed attempts also appear in the call list.
    calls.push_back("register " + shortcut.key);
    if (throwOnRegister) throw std::runtime_error("out of memory");
    if (!refuse.empty()) return fail(refuse);
    // Handlers are stored by key name alone, without the modifiers, so a test looks up
    // Ctrl+Shift+R as "R".
    handlers[shortcut.key] = std::move(handler);
    return {};
  }
  Result<void> unregisterShortcut(const Shortcut& shortcut) override {
    calls.push_back("unregister " + shortcut.key);
    handlers.erase(shortcut.key);
    return fail("was not registered");  // ignored by the caller
  }
  std::vector<std::string> calls;
  std::map<std::string, ShortcutHandler> handlers;
  std::string refuse;
  bool throwOnRegister = false;
};

struct ToggleShortcutTest : ::testing::Test {
  ToggleShortcutTest() {
    windows.add(overlayWindow);
    register_toggle_shortcut_commands(commands, app());
  }
  // Each call builds a new handle, but all of them point at the same fixture members, so the
  // commands and the direct calls share one state.
  AppHandle app() {
    return {.windows = &windows,
            .runOnMainThread = [](std::function<void()>) { return true; },
            .shortcuts = &service,
            .toggleShortcut = &state};
  }
  Result<Json> set(const std::string& accelerator) {
    return *commands.dispatch("set_toggle_shortcut", {{"accelerator", accelerator}});
  }
  Json get() { return commands.dispatch("get_toggle_shortcut", Json::object())->value(); }

  std::shared_ptr<FakeShellWindow> overlayWindow = std::make_shared<FakeShellWindow>("main");
  // Bound from the pointer above, so it must stay declared after it: members are initialized in
  // declaration order.
  FakeShellWindow& overlay = *overlayWindow;
  WindowRegistry windows;
  RecordingShortcuts service;
  ToggleShortcut state;
  CommandTable commands;
};

TEST_F(ToggleShortcutTest, ThePressTogglesTheWindowAndTheReleaseDoesNothing) {
  EXPECT_EQ(get(), Json(nullptr));  // nothing registered before start-up does it
  ASSERT_TRUE(register_toggle_shortcut(app(), kDefaultToggleAccelerator));
  EXPECT_EQ(get(), Json("CommandOrControl+Shift+R"));
  ShortcutHandler& handler = service.handlers.at("R");
  handler(ShortcutState::Pressed);
  handler(ShortcutState::Released);
  // The window starts visible and the first press hides it. Had the release toggled too, it would
  // be visible again here.
  EXPECT_FALSE(overlay.visible);
  handler(ShortcutState::Pressed);
  EXPECT_TRUE(overlay.visible);

  overlay.failWith = "window is gone";
  ::testing::internal::CaptureStderr();
  // The handler returns nothing to its caller, so a failing window shows up only as a line on
  // stderr.
  handler(ShortcutState::Pressed);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[window] toggle shortcut failed: window is gone\n");
}

// One physical press can arrive from two sources, overlapping or one after the other. In the
// second script the portal's press at 70 comes 10 ms after the grab's release at 60 and must still
// count as the same press; in the third the gap is 40 ms.
TEST_F(ToggleShortcutTest, OnePressHeardByTheGrabAndTheDesktopPortalTogglesOnce) {
  struct Step {
    ShortcutState state;
    PressSource source;
    int64_t atMs;
  };
  const auto press = ShortcutState::Pressed;
  const auto release = ShortcutState::Released;
  const auto grab = PressSource::Grab;
  const auto portal = PressSource::Portal;
  const std::vector<std::pair<std::string, std::vector<Step>>> scripts = {
      {"overlapping",
       {{press, grab, 0}, {press, portal, 4}, {release, grab, 80}, {release, portal, 83}}},
      {"the portal's press after the grab's release",
       {{press, grab, 0}, {release, grab, 60}, {press, portal, 70}, {release, portal, 72}}},
      {"the grab's press after the portal's release",
       {{press, portal, 0}, {release, portal, 50}, {press, grab, 90}, {release, grab, 140}}},
  };
  int64_t base = 0;
  for (const auto& [name, steps] : scripts) {
    SCOPED_TRACE(name);
    // The shared state remembers earlier presses, so the scripts run at 10000, 20000 and 30000 to
    // keep one from being taken for an echo of another.
    base += 10000;  // each script a while after the one before
    // Starting visible lets the final check tell one toggle from two, which would leave the window
    // visible again.
    overlay.visible = true;
    for (const Step& step : steps)
      on_toggle_shortcut(app(), step.state, step.source, base + step.atMs);
    EXPECT_FALSE(overlay.visible);
  }
}

TEST_F(ToggleShortcutTest, TheSameCombinationHoweverSpelledKeepsTheFirstRegistration) {
  ASSERT_TRUE(set("CommandOrControl+Shift+R"));
  auto again = set("Shift+Ctrl+r");
  ASSERT_TRUE(again);
  EXPECT_EQ(again.value(), Json("Shift+Ctrl+r"));  // the argument, unchanged
  EXPECT_EQ(get(), Json("CommandOrControl+Shift+R"));
  // A single call shows that the second set neither registered again nor released the first.
  EXPECT_THAT(service.calls, ElementsAre("register R"));
}

TEST_F(ToggleShortcutTest, ANewCombinationReplacesTheOldOne) {
  ASSERT_TRUE(set("Ctrl+Shift+R"));
  ASSERT_TRUE(set("Alt+F9"));
  // The old combination is released before the new one is requested. The fake's unregister returns
  // a failure each time, and the replacement still succeeds.
  EXPECT_THAT(service.calls, ElementsAre("register R", "unregister R", "register F9"));
  EXPECT_EQ(get(), Json("Alt+F9"));
}

TEST_F(ToggleShortcutTest, AnUnparsableTextChangesNothing) {
  ASSERT_TRUE(set("Ctrl+Shift+R"));
  auto refused = set("Ctrl+Shift+Nope");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "'Ctrl+Shift+Nope' is not a valid accelerator: unknown key or modifier 'Nope'");
  EXPECT_EQ(get(), Json("Ctrl+Shift+R"));
  // No unregister appears, so the text is parsed before the current registration is touched.
  EXPECT_THAT(service.calls, ElementsAre("register R"));
}

TEST_F(ToggleShortcutTest, ARefusedRegistrationLeavesNoShortcutAtAll) {
  ASSERT_TRUE(set("Ctrl+Shift+R"));
  service.refuse = "the combination is held by another application";
  auto refused = set("Ctrl+Shift+T");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "could not register 'Ctrl+Shift+T': the combination is held by another application");
  // The old shortcut was already released when the new one was refused, and it isn't put back, so
  // the getter returns null.
  EXPECT_EQ(get(), Json(nullptr));
  EXPECT_THAT(service.calls, ElementsAre("register R", "unregister R", "register T"));
  EXPECT_THAT(service.handlers, IsEmpty());

  service.refuse.clear();
  ASSERT_TRUE(set("Ctrl+Shift+T"));  // a later registration brings one back
  EXPECT_EQ(get(), Json("Ctrl+Shift+T"));
}

// An exception that escapes during registration marks the shared state as poisoned, and from then
// on both commands return an error instead of using it.
TEST_F(ToggleShortcutTest, AHolderThatFailedMidwayPoisonsTheState) {
  service.throwOnRegister = true;
  EXPECT_THROW((void)register_toggle_shortcut(app(), "Ctrl+Shift+R"), std::runtime_error);
  // The service works again from here, so the next failure can come only from the state.
  service.throwOnRegister = false;
  auto again = set("Ctrl+Shift+R");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "toggle shortcut state poisoned");
  auto read = commands.dispatch("get_toggle_shortcut", Json::object());
  // The outer value says the command was found; the error is in the result inside it.
  ASSERT_FALSE(*read);
  EXPECT_EQ(read->error(), "toggle shortcut state poisoned");
}

TEST_F(ToggleShortcutTest, SetWithoutItsArgumentFailsInDecoding) {
  auto missing = commands.dispatch("set_toggle_shortcut", Json::object());
  ASSERT_FALSE(*missing);
  EXPECT_EQ(missing->error(), "command set_toggle_shortcut missing required key accelerator");
  // Decoding fails before the command body runs, so the service is never called.
  EXPECT_THAT(service.calls, IsEmpty());
}

}  // namespace
}  // namespace kestrel::shell
