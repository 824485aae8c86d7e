/*
 * Checks how window events are handled for two registered windows, "main" as the overlay and
 * "about" as an ordinary one. The handler's return value says whether the default action is
 * prevented: true for a close request, which hides the window instead, and false for the rest.
 * Focus changes on the overlay apply its setup again, partly through tasks that the fixture queues
 * until a test runs them.
 */
#include "shell/main/window_events.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fakes/fake_shell_window.h"

namespace kestrel::shell {
namespace {

using ::testing::ElementsAre;
using testing::FakeShellWindow;
using ::testing::IsEmpty;

struct WindowEventsTest : ::testing::Test {
  WindowEventsTest() {
    windows.add(overlayWindow);
    windows.add(otherWindow);
  }

  AppHandle app() {
    return {
        .windows = &windows,
        .runOnMainThread =
            [this](std::function<void()> task) {
              // Holding tasks back lets a test see what happens directly, before main-thread work
              // runs.
              queued.push_back(std::move(task));
              return true;
            },
        .exit = {},
        .applyNativeWindowSetup =
            [this](std::uintptr_t handle) {
              setupHandles.push_back(handle);
              return Result<void>{};
            },
    };
  }

  void runQueued() {
    // Tasks run in arrival order and must not queue more, since growing the vector would
    // invalidate this loop.
    for (auto& task : queued) task();
    queued.clear();
  }

  std::shared_ptr<FakeShellWindow> overlayWindow = std::make_shared<FakeShellWindow>("main");
  std::shared_ptr<FakeShellWindow> otherWindow = std::make_shared<FakeShellWindow>("about");
  FakeShellWindow& overlay = *overlayWindow;
  FakeShellWindow& other = *otherWindow;
  WindowRegistry windows;
  std::vector<std::function<void()>> queued;
  std::vector<std::uintptr_t> setupHandles;
};

TEST_F(WindowEventsTest, ACloseRequestHidesThatWindowAndIsPrevented) {
  EXPECT_TRUE(handle_window_event(app(), "main", WindowEventKind::CloseRequested));
  EXPECT_FALSE(overlay.visible);
  EXPECT_TRUE(handle_window_event(app(), "about", WindowEventKind::CloseRequested));
  EXPECT_FALSE(other.visible);
}

TEST_F(WindowEventsTest, AFailedHideOnCloseIsReportedAndTheCloseStillPrevented) {
  overlay.failWith = "window is being destroyed";
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(handle_window_event(app(), "main", WindowEventKind::CloseRequested));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[window] hide on close request failed: window is being destroyed\n");
}

TEST_F(WindowEventsTest, FocusChangesOnTheOverlayReapplyTheOverlaySetup) {
  for (WindowEventKind kind : {WindowEventKind::FocusGained, WindowEventKind::FocusLost}) {
    // Cleared so each focus change is judged alone; the setup handles are kept and add up over
    // both.
    overlay.calls.clear();
    EXPECT_FALSE(handle_window_event(app(), "main", kind));
    EXPECT_THAT(overlay.calls, ElementsAre("always_on_top"));
    runQueued();
  }
  EXPECT_TRUE(overlay.alwaysOnTop);
  // One entry per focus change, gained and lost.
  EXPECT_THAT(setupHandles, ElementsAre(0x2a, 0x2a));
}

TEST_F(WindowEventsTest, OtherWindowsAndOtherEventsLeaveTheOverlayAlone) {
  EXPECT_FALSE(handle_window_event(app(), "about", WindowEventKind::FocusGained));
  EXPECT_FALSE(handle_window_event(app(), "main", WindowEventKind::Other));
  EXPECT_THAT(overlay.calls, IsEmpty());
  EXPECT_THAT(other.calls, IsEmpty());
  // An empty queue shows that no setup was left waiting for the main thread either.
  EXPECT_THAT(queued, IsEmpty());
}

}  // namespace
}  // namespace kestrel::shell
