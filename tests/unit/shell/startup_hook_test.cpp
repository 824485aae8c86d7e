/*
 * Checks start-up at two levels, with callbacks that record instead of touching the system. The
 * first tests run the whole hook over recorded steps and look at their order, at a tray failure
 * that stops the run and at a shortcut failure that doesn't. The later ones call the overlay
 * cursor and push-to-talk starters with a scripted spawner, to see which thread names they ask for
 * and what happens when a thread can't start.
 */
#include "shell/main/startup_hook.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "shell/ptt/ptt_service.h"
#include "shell/window/cursor_poller.h"

namespace kestrel::shell {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Both results start out as success, so a test sets only the one it wants to fail, and must do so
// before running the hook.
struct RecordedStartup {
  std::vector<std::string> steps;
  Result<void> trayResult;
  Result<void> shortcutResult;
  std::string accelerator;

  // The callbacks capture this object by pointer, so it has to outlive the steps it hands out.
  StartupSteps make() {
    return {
        .setAccessoryPolicy = [this] { steps.push_back("accessory"); },
        .buildTray =
            [this] {
              steps.push_back("tray");
              return trayResult;
            },
        .registerToggleShortcut =
            [this](const std::string& a) {
              steps.push_back("shortcut");
              accelerator = a;
              return shortcutResult;
            },
        .placeWindow = [this] { steps.push_back("place"); },
        .applyOverlaySetup = [this] { steps.push_back("setup"); },
        .startOverlayCursor = [this] { steps.push_back("overlay-cursor"); },
        .startPttService = [this] { steps.push_back("ptt"); },
        .startDesktopInput = [this] { steps.push_back("desktop input"); },
    };
  }
};

TEST(StartupHook, RunsEveryStepInOrderWithTheDefaultAccelerator) {
  RecordedStartup startup;
  ASSERT_TRUE(run_startup_hook(startup.make()));
  EXPECT_THAT(startup.steps, ElementsAre("accessory", "tray", "shortcut", "place", "setup",
                                         "overlay-cursor", "ptt", "desktop input"));
  EXPECT_EQ(startup.accelerator, "CommandOrControl+Shift+R");
}

TEST(StartupHook, ATrayFailureEndsStartUpWithItsError) {
  RecordedStartup startup;
  startup.trayResult = fail("no tray host");
  Result<void> result = run_startup_hook(startup.make());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "no tray host");
  // The list ends at "tray": the failing step is itself recorded, and nothing after it runs.
  EXPECT_THAT(startup.steps, ElementsAre("accessory", "tray"));
}

TEST(StartupHook, AShortcutHeldElsewhereIsReportedAndStartUpGoesOn) {
  RecordedStartup startup;
  startup.shortcutResult = fail("the key combination is grabbed by another client");
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(run_startup_hook(startup.make()));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[setup] default toggle shortcut unavailable: the key combination is grabbed by "
            "another client\n");
  // Reaching the last step shows that the shortcut's failure was only reported.
  EXPECT_EQ(startup.steps.back(), "desktop input");
}

// A spawner whose starter fails for the named threads and records the rest.
struct ScriptedSpawner {
  std::vector<std::string> started;
  std::vector<std::string> failing;
  std::vector<std::string> deaths;

  ThreadSpawner make() {
    // The thread body is an unnamed parameter and is never run, so these tests see only the
    // request to start a thread. Failing names are not added to the started list.
    return {
        .start = [this](const std::string& name, std::function<void()>) -> Result<void> {
          if (std::find(failing.begin(), failing.end(), name) != failing.end()) {
            return fail("Resource temporarily unavailable");
          }
          started.push_back(name);
          return {};
        },
        .die = [this](const std::string& message) { deaths.push_back(message); },
    };
  }
};

TEST(StartupThreads, StartTheirThreadsByName) {
  ScriptedSpawner spawner;
  PttState ptt;
  start_overlay_cursor(spawner.make(), AppHandle{});
  start_ptt_service(ptt, {.spawner = spawner.make()});
  EXPECT_THAT(spawner.started, ElementsAre("overlay-cursor", "ptt-emit", "ptt-tap"));
  EXPECT_THAT(spawner.deaths, IsEmpty());
}

TEST(StartupThreads, AThreadThatCannotStartEndsTheProcessWithItsMessage) {
  struct Case {
    std::string failing;
    std::string message;
  };
  // Each case fails one thread and calls both starters, so the other names still start normally.
  for (const Case& c : {Case{"overlay-cursor", "failed to spawn overlay-cursor thread"},
                        Case{"ptt-emit", "failed to spawn ptt-emit thread"},
                        Case{"ptt-tap", "failed to spawn ptt-tap thread"}}) {
    ScriptedSpawner spawner;
    spawner.failing = {c.failing};
    PttState ptt;
    start_overlay_cursor(spawner.make(), AppHandle{});
    start_ptt_service(ptt, {.spawner = spawner.make()});
    // Exactly one death is expected per case. The recording callback returns, unlike a real
    // process exit, so a second report would show up here.
    EXPECT_THAT(spawner.deaths, ElementsAre(c.message + ": Resource temporarily unavailable"))
        << c.failing;
  }
}

TEST(StartupThreads, WithoutAnInjectedDeathTheProcessExitsWithTheMessage) {
  // With no death callback set, the starter has to end the process itself. The death test runs
  // that in a child process and checks exit code 1 and the message on stderr.
  ThreadSpawner failing{.start = [](const std::string&, std::function<void()>) -> Result<void> {
                          return fail("Resource temporarily unavailable");
                        },
                        .die = {}};
  EXPECT_EXIT(start_overlay_cursor(failing, AppHandle{}), ::testing::ExitedWithCode(1),
              HasSubstr("failed to spawn overlay-cursor thread: Resource temporarily unavailable"));
}

}  // namespace
}  // namespace kestrel::shell
