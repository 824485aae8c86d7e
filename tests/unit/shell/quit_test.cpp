/*
 * Pins down the order of quitting: the event tap stops first, then the application handle is asked
 * to exit, and the direct process exit runs when that request returns false. The callbacks append
 * to one list, so a wrong order and an extra step both fail the same check.
 */
#include "shell/main/quit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kestrel::shell {
namespace {

using ::testing::ElementsAre;

TEST(Quit, StopsTheTapThenAsksTheEventLoopToExitWithZero) {
  std::vector<std::string> steps;
  WindowRegistry windows;
  AppHandle app{.windows = &windows, .runOnMainThread = {}, .exit = [&](int status) {
                  steps.push_back("exit " + std::to_string(status));
                  return true;
                }};
  quit_application(app, {.stopEventTap = [&] { steps.push_back("stop tap"); },
                         .exitProcessNow = [&] { steps.push_back("exit now"); }});
  EXPECT_THAT(steps, ElementsAre("stop tap", "exit 0"));
}

TEST(Quit, ExitsDirectlyWhenTheEventLoopCannotBeReached) {
  std::vector<std::string> steps;
  // This exit adds no step itself, so "exit now" in the list can come only from the fallback.
  AppHandle app{.windows = nullptr, .runOnMainThread = {}, .exit = [](int) { return false; }};
  quit_application(app, {.stopEventTap = [&] { steps.push_back("stop tap"); },
                         .exitProcessNow = [&] { steps.push_back("exit now"); }});
  EXPECT_THAT(steps, ElementsAre("stop tap", "exit now"));
}

}  // namespace
}  // namespace kestrel::shell
