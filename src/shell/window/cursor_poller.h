// The "overlay-cursor" thread: compares the cursor with the hit rect every 16 ms and lets
// the window take the mouse only over the radio; a hidden window lets every click through.
// Only for a window system without input shapes: where it has them, the window system's own
// hit test does this work (shaped_click_through.h) and nothing polls.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "shell/core/app_handle.h"
#include "shell/platform/cursor_locator.h"
#include "shell/platform/named_thread.h"
#include "shell/window/click_through_switch.h"
#include "shell/window/hit_rect.h"

namespace kestrel::shell {

inline constexpr std::chrono::milliseconds kCursorPollInterval{16};
inline constexpr std::chrono::milliseconds kCursorSwitchBackOff{500};

// The setting the window should have now: true means ignore the mouse. Any failure to
// find out gives false, so the radio stays usable when the shell cannot tell.
bool wanted_ignore_cursor(ShellWindow& window, ClickThroughState& state, CursorLocator& cursor);

// One tick: switches the window when the wanted setting differs from the applied one.
// Returns how much longer to wait than the usual interval (the back-off after a failure).
std::chrono::milliseconds poll_cursor_once(const AppHandle& app, ClickThroughState& state,
                                           CursorLocator& cursor);

// The switch while the cursor is polled: the poller reads the store on every tick, and
// "set_click_through" switches the whole window until the tick after.
class PolledClickThrough : public ClickThroughSwitch {
 public:
  PolledClickThrough(AppHandle app, ClickThroughState& state)
      : app_(std::move(app)), state_(state) {}
  void hitRectChanged() override {}
  Result<void> force(bool ignore) override;

 private:
  AppHandle app_;
  ClickThroughState& state_;
};

using CursorLocatorFactory = std::function<std::unique_ptr<CursorLocator>()>;

// Starts "overlay-cursor", which makes its locator with `makeLocator` (none: the cursor is
// never known, so the window always takes the mouse) and polls for the life of the process.
// The process ends with "failed to spawn overlay-cursor thread" when it cannot start.
void start_overlay_cursor(const ThreadSpawner& spawner, const AppHandle& app,
                          CursorLocatorFactory makeLocator = {});

}  // namespace kestrel::shell
