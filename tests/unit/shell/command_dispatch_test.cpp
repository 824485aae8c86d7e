// The command table as the panel meets it: names, argument decoding, results and the
// exact error texts, through the in-process channel.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell/core/in_process_channel.h"
#include "shell/main/shell_commands.h"
#include "support/fakes/fake_shell_window.h"
#include "support/fakes/manual_loop.h"

namespace kestrel::shell {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct RecordingOpener : UrlOpener {
  Result<void> open(const std::string& url) override {
    // Recorded before the failure is returned, so opened lists attempts and not just successes.
    opened.push_back(url);
    if (!failWith.empty()) return fail(failWith);
    return {};
  }
  std::vector<std::string> opened;
  std::string failWith;
};

// One shell with its whole command table over a substitute overlay window, answering
// through a hand-driven loop.
struct Shell {
  // The table keeps pointers to this object's members and a lambda holding this, so a Shell must
  // stay where it was built. The body runs after all members are initialised, including those
  // declared below it.
  Shell() {
    windows.add(window);
    register_shell_commands(channel.commands(), app,
                            {.quit = [this] { ++quits; },
                             .opener = &opener,
                             .ptt = &ptt,
                             .clickThrough = &clickThrough});
  }

  // "ok: <result JSON>" or "error: <text>".
  std::string call(const std::string& command, const Json& args) {
    // Optional, so that a command that never completes differs from one that answers with an empty
    // text.
    std::optional<std::string> outcome;
    channel.invoke(command, args, [&](Result<Json> result) {
      outcome = result ? "ok: " + result.value().dump() : "error: " + result.error();
    });
    // The answer must arrive through the loop and not inside invoke(), so a caller is never
    // re-entered. runPending() then delivers it while the outcome variable captured by reference
    // is still alive.
    EXPECT_FALSE(outcome) << command << " completed inside the call";
    loop.runPending();
    return outcome.value_or("no completion");
  }

  // Declared ahead of channel, whose initialiser calls loop.poster(); members are initialised in
  // the order they are declared.
  kestrel::testing::ManualLoop loop;
  InProcessChannel channel{loop.poster()};
  RecordingOpener opener;
  PttState ptt;
  ClickThroughState clickThrough;
  std::shared_ptr<testing::FakeShellWindow> window =
      std::make_shared<testing::FakeShellWindow>("main");
  WindowRegistry windows;
  // Accepts work for the main thread and drops it, so commands see a successful hand-over but
  // nothing handed over is run.
  AppHandle app{.windows = &windows, .runOnMainThread = [](std::function<void()>) { return true; }};
  int quits = 0;
};

TEST(CommandDispatch, AnswersEachInvocationWithItsResultOrExactError) {
  struct Case {
    std::string command;
    Json args;
    std::string outcome;
  };
  const Json nothing = Json::object();
  // The rows also fix some less obvious rules. Null arguments count as an empty object, and
  // unknown keys are ignored. Arguments are checked in order, so a wrong x is reported even though
  // y is missing as well. A binding may come as an array, but the answer is always in object form.
  // Key code 200 decodes correctly and is refused only afterwards, by the range check.
  const std::vector<Case> cases = {
      {"quit_app", nothing, "ok: null"},
      {"no_such_command", nothing, "error: Command no_such_command not found"},
      {"get_toggle_key_label", Json{{"unused", 1}}, "ok: \"RSHIFT\""},
      {"open_external", Json{{"url", 5}},
       "error: invalid args `url` for command `open_external`: expected a string, got a number"},
      {"open_external", nothing, "error: command open_external missing required key url"},
      {"open_external", nullptr, "error: command open_external missing required key url"},
      {"set_ptt_enabled", Json{{"enabled", "yes"}},
       "error: invalid args `enabled` for command `set_ptt_enabled`: expected a boolean, got a "
       "string"},
      {"set_ptt_enabled", Json{{"enabled", false}, {"extra", true}}, "ok: null"},
      {"set_ptt_capture_mode", nothing,
       "error: command set_ptt_capture_mode missing required key enabled"},
      {"set_ptt_binding", nothing, "error: command set_ptt_binding missing required key binding"},
      {"set_ptt_binding", Json{{"binding", {{"kind", "key"}}}},
       "error: invalid args `binding` for command `set_ptt_binding`: missing member `code`"},
      {"set_ptt_binding", Json{{"binding", {{"kind", "key"}, {"code", 200}}}},
       "error: key code 200 is out of range"},
      {"set_ptt_binding", Json{{"binding", {{"kind", "mouse"}, {"code", 3}}}},
       "error: mouse button 3 is not bindable; only 1 (button 4) and 2 (button 5) are"},
      {"set_ptt_binding", Json{{"binding", Json::array({"mouse", 2})}},
       "ok: {\"kind\":\"mouse\",\"code\":2}"},
      {"set_overlay_visible", Json{{"visible", 1}},
       "error: invalid args `visible` for command `set_overlay_visible`: expected a boolean, got "
       "a number"},
      {"set_overlay_visible", Json{{"visible", false}}, "ok: null"},
      {"toggle_overlay_visible", nothing, "ok: null"},
      {"set_hit_rect", Json{{"x", 0}, {"y", 2}, {"width", 220}},
       "error: command set_hit_rect "
       "missing required key height"},
      {"set_hit_rect", Json{{"x", "0"}, {"width", 220}},
       "error: invalid args `x` for command `set_hit_rect`: expected a number, got a string"},
      {"set_hit_rect", Json{{"x", 0}, {"y", 2}, {"width", 220}, {"height", 582}}, "ok: null"},
      {"set_hit_rect", Json{{"x", 0}, {"y", 2}, {"width", 0}, {"height", 582}},
       "error: hit rect 0x582 at (0, 2) is not a usable rectangle; falling back to the full "
       "window"},
      {"set_click_through", nothing,
       "error: command set_click_through missing required key "
       "enabled"},
      {"set_click_through", Json{{"enabled", true}}, "ok: null"},
  };
  for (const Case& c : cases) {
    // A new shell for each row keeps a stored binding, hit rect or window state from affecting the
    // rows after it.
    Shell shell;
    EXPECT_EQ(shell.call(c.command, c.args), c.outcome) << c.command << " " << c.args.dump();
  }
}

TEST(CommandDispatch, WindowCommandsActOnTheOverlayOrSayItIsMissing) {
  Shell shell;
  // The substitute window starts visible, so a single toggle hides it.
  shell.call("toggle_overlay_visible", Json::object());
  shell.call("set_click_through", Json{{"enabled", true}});
  EXPECT_FALSE(shell.window->visible);
  EXPECT_TRUE(shell.window->ignoresCursor);
  EXPECT_EQ(shell.clickThrough.applied.load(), 1);

  // From here on the window refuses its actions, and the command must hand back the window's own
  // text unchanged.
  shell.window->failWith = "window is being destroyed";
  EXPECT_EQ(shell.call("set_overlay_visible", Json{{"visible", true}}),
            "error: window is being destroyed");
  EXPECT_EQ(shell.call("set_click_through", Json{{"enabled", false}}),
            "error: window is being destroyed");
  // The record has to match what the window really does. Storing the failed false here would hide
  // from the cursor poller that the window still ignores the mouse.
  EXPECT_EQ(shell.clickThrough.applied.load(), 1) << "a failed switch is not recorded";

  shell.windows.remove("main");
  // Removing the window leaves the commands registered, so they must look it up on each call. The
  // extra key is ignored by the toggle, which lets both share the same arguments.
  for (const char* command : {"set_overlay_visible", "toggle_overlay_visible"}) {
    EXPECT_EQ(shell.call(command, Json{{"visible", true}}),
              "error: overlay window 'main' not found");
  }
}

TEST(CommandDispatch, QuitAppRunsTheQuitSequenceOnce) {
  Shell shell;
  shell.call("quit_app", Json::object());
  EXPECT_EQ(shell.quits, 1);
}

TEST(OpenExternal, HandsWebAddressesToTheOpenerUnchanged) {
  for (const std::string url : {"https://cad.example.net/radio/pair?code=AB12&next=%2Fhome#top",
                                "http://127.0.0.1:8080/", "https://"}) {
    Shell shell;
    EXPECT_EQ(shell.call("open_external", Json{{"url", url}}), "ok: null");
    EXPECT_THAT(shell.opener.opened, ElementsAre(url));
  }
}

// The prefix must match exactly: one slash too few, capital letters or a leading space are all
// refused. The empty opener list shows that the decision is made before the opener is called, so
// "--help" never reaches it.
TEST(OpenExternal, RefusesEverythingElseBeforeStartingAnything) {
  for (const std::string url :
       {"http:/cad.example.net", "ftp://files.example.net/a", "HTTPS://cad.example.net",
        "mailto:dispatch@example.net", "/radio/pair", "--help", " https://cad.example.net", ""}) {
    Shell shell;
    EXPECT_EQ(shell.call("open_external", Json{{"url", url}}),
              "error: refusing to open a non-http(s) url")
        << url;
    EXPECT_THAT(shell.opener.opened, IsEmpty()) << url;
  }
}

TEST(OpenExternal, AnOpenerThatCannotStartGivesItsErrorText) {
  Shell shell;
  // The address passes the prefix check, so the error can only come from the opener. Its text
  // arrives with nothing added except the "error: " that call() puts in front.
  shell.opener.failWith = "No such file or directory";
  EXPECT_EQ(shell.call("open_external", Json{{"url", "https://cad.example.net"}}),
            "error: No such file or directory");
}

}  // namespace
}  // namespace kestrel::shell
