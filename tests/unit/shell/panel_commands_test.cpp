// Every command the radio panel calls is in the shell's command table, and its arguments
// decode there: the panel's bridge drives a recording channel, and the recorded calls are
// replayed against the table the running program registers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "panel/ui/shell_bridge/shell_bridge.h"
#include "shell/main/shell_commands.h"
#include "support/fakes/fake_command_channel.h"
#include "support/fakes/fake_shell_window.h"
#include "support/fakes/manual_time.h"

namespace kestrel::shell {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(PanelCommands, EveryCommandThePanelCallsIsRegisteredAndDecodes) {
  panel::testing::ManualTime time;
  panel::testing::FakeCommandChannel recorder(time);
  panel::ShellBridge bridge({.shell = [&] { return &recorder; }, .timers = &time});
  bridge.setHitRect(0, 2, 220, 582);
  bridge.openExternal("https://cad.example.net/radio/pair?code=ABC");
  bridge.quitApp();
  bridge.getPttCatalog([](auto) {});
  bridge.getPttBinding([](auto) {});
  bridge.setPttBinding(panel::Binding{panel::BindingKind::Key, 17});
  bridge.setPttEnabled(true);
  bridge.setPttCaptureMode(false);
  time.runDue();
  ASSERT_EQ(recorder.invocations.size(), 8u);

  WindowRegistry windows;
  windows.add(std::make_shared<testing::FakeShellWindow>("main"));
  AppHandle app{.windows = &windows, .runOnMainThread = [](std::function<void()>) { return true; }};
  CommandTable table;
  PttState ptt;
  ClickThroughState clickThrough;
  register_shell_commands(table, app, {.ptt = &ptt, .clickThrough = &clickThrough});

  for (const auto& call : recorder.invocations) {
    auto outcome = table.dispatch(call.command, call.args);
    ASSERT_TRUE(outcome) << call.command << " is not registered";
    if (!*outcome) {
      EXPECT_THAT(outcome->error(), Not(HasSubstr("missing required key"))) << call.command;
      EXPECT_THAT(outcome->error(), Not(HasSubstr("invalid args"))) << call.command;
    }
  }
}

}  // namespace
}  // namespace kestrel::shell
