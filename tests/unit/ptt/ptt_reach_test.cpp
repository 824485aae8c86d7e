// Which binding works in every window, what the log says about it, and which keys the
// desktop is asked to keep as shortcuts.
#include "shell/ptt/desktop/ptt_reach.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell/ptt/desktop/portal_triggers.h"

namespace kestrel::shell {
namespace {

constexpr Binding kT{BindingKind::Key, 17};
constexpr Binding kF13{BindingKind::Key, 105};
constexpr Binding kMouse4{BindingKind::Mouse, 1};
constexpr Binding kLeftShift{BindingKind::Key, 56};

TEST(PttReach, TheLineSaysWhereEachBindingWorks) {
  struct Case {
    std::optional<Binding> binding;
    bool x11Session;
    std::string desktopTrigger;
    std::string line;
  };
  const std::vector<Case> cases = {
      {kT, true, "", "push-to-talk T works in every window"},
      {kMouse4, true, "", "push-to-talk MOUSE4 works in every window"},
      {kT, false, "", "push-to-talk T works only over X11 windows"},
      {kF13, false, "F13", "push-to-talk F13 works in every window"},
      {kF13, false, "Press Tools", "push-to-talk F13 works in every window"},
      {kT, false, "t", "push-to-talk T works in every window"},
      {kT, false, "F14",
       "push-to-talk T works only over X11 windows; desktop shortcut F14 works in every window"},
      // A desktop cannot keep a mouse button or a lone modifier as a shortcut.
      {kMouse4, false, "F13",
       "push-to-talk MOUSE4 works only over X11 windows; desktop "
       "shortcut F13 works in every window"},
      {kLeftShift, false, "", "push-to-talk key 56 works only over X11 windows"},
      {Binding{BindingKind::Key, 0}, false, "", "push-to-talk A works only over X11 windows"},
  };
  for (const Case& c : cases) {
    const PttReach reach = ptt_reach(c.binding, c.x11Session, c.desktopTrigger);
    EXPECT_EQ(ptt_reach_line(c.binding, reach, c.desktopTrigger), c.line);
    EXPECT_EQ(ptt_reach_name(reach),
              c.line.find("only over X11") == std::string::npos ? "global" : "x11");
  }
}

TEST(PortalTriggers, OnlyKeysNoApplicationTypesWithAreSuggestedByTheSymbolTheKeymapGives) {
  // The usual keymap sends no F-name for F13 and up: "F13" would bind to nothing.
  EXPECT_EQ(suggested_ptt_trigger(kF13), "XF86Tools");
  EXPECT_EQ(suggested_ptt_trigger({BindingKind::Key, 107}), "XF86Launch5");
  EXPECT_EQ(suggested_ptt_trigger({BindingKind::Key, 79} /* F18 */), "XF86Launch9");
  // F19 sends nothing there, F20 is the desktop's microphone mute.
  EXPECT_EQ(suggested_ptt_trigger({BindingKind::Key, 80}), "");
  EXPECT_EQ(suggested_ptt_trigger({BindingKind::Key, 90}), "");
  // The running keymap, when it could be read, has the last word.
  EXPECT_EQ(suggested_ptt_trigger(kF13, "F13"), "F13");
  EXPECT_EQ(suggested_ptt_trigger(kF13, ""), "");
  EXPECT_EQ(suggested_ptt_trigger(kF13, "XF86AudioMicMute"), "");
  for (const Binding& none :
       {kT, kMouse4, kLeftShift, Binding{BindingKind::Key, 96} /* F5 */,
        Binding{BindingKind::Key, 50} /* ` */, Binding{BindingKind::Key, 127}}) {
    EXPECT_EQ(suggested_ptt_trigger(none), "") << static_cast<int>(none.kind) << " " << none.code;
    EXPECT_EQ(suggested_ptt_trigger(none, "t"), "")
        << static_cast<int>(none.kind) << " " << none.code;
  }
}

TEST(PortalTriggers, TheDesktopsDescriptionsOfAShortcutAreReadForModifiersAndKey) {
  struct Case {
    std::string description;
    bool modifiers;
    std::string key;
    bool isF13;
  };
  const std::vector<Case> cases = {
      {"Press <Control><Alt>t", true, "t", false},  // GNOME 48
      {"Ctrl+Alt+T", true, "T", false},             // KDE
      {"CTRL+SHIFT+r", true, "r", false},           // ours
      {"Press Tools", false, "Tools", true},        // GNOME keeps XF86Tools as Tools
      {"Tools", false, "Tools", true},              // KDE
      {"XF86Tools", false, "XF86Tools", true},
      {"F13", false, "F13", true},
      {"Ctrl++", true, "+", false},
      {"+", false, "+", false},
      {"", false, "", false},
  };
  for (const Case& c : cases) {
    const DesktopTrigger trigger = parse_desktop_trigger(c.description);
    EXPECT_EQ(trigger.modifiers, c.modifiers) << c.description;
    EXPECT_EQ(trigger.key, c.key) << c.description;
    EXPECT_EQ(trigger_is_key(c.description, kF13.code), c.isF13) << c.description;
  }
  EXPECT_TRUE(trigger_is_key("Press t", kT.code));
  EXPECT_FALSE(trigger_is_key("Press <Control>t", kT.code));
}

TEST(PortalTriggers, TheToggleShortcutInThePortalsSyntax) {
  EXPECT_EQ(portal_trigger({kShortcutControl | kShortcutShift, "R"}), "CTRL+SHIFT+r");
  EXPECT_EQ(portal_trigger({kShortcutSuper | kShortcutAlt, "F12"}), "ALT+LOGO+F12");
  EXPECT_EQ(portal_trigger({kShortcutControl, "PageDown"}), "CTRL+Next");
  EXPECT_EQ(portal_trigger({kShortcutControl, "Backquote"}), "CTRL+grave");
  EXPECT_EQ(portal_trigger({kShortcutShift, "7"}), "SHIFT+7");
}

}  // namespace
}  // namespace kestrel::shell
