/*
 * Polls the cursor on its own thread and switches the overlay between taking and ignoring the
 * mouse. Each tick works out the wanted setting and asks the window only when it differs from the
 * last one recorded in the shared state. A forced setting goes through the same record, so a later
 * tick notices it and can switch back.
 */
#include "shell/window/cursor_poller.h"

#include <thread>

#include "common/diagnostics.h"
#include "shell/window/placement.h"

namespace kestrel::shell {

bool wanted_ignore_cursor(ShellWindow& window, ClickThroughState& state, CursorLocator& cursor) {
  auto visible = window.isVisible();
  if (!visible) return false;
  if (!visible.value()) return true;
  auto position = window.outerPosition();
  auto inner = window.innerSize();
  if (!position || !inner) return false;
  auto scale = window.scaleFactor();
  const double s = scale ? scale.value() : 1.0;
  auto point = cursor.locate();
  if (!point) return false;
  // The cursor comes in physical pixels already, the unit of the window's position.
  const double u = point.value().x - position.value().x;
  const double v = point.value().y - position.value().y;
  // At scale 2 a hit rect with x 20 and width 200 spans 40 to 440; a window at x 1000 and a cursor
  // at 1100 give u = 100, which is inside.
  return !cursor_inside(current_hit_rect(state), s, inner.value(), u, v);
}

std::chrono::milliseconds poll_cursor_once(const AppHandle& app, ClickThroughState& state,
                                           CursorLocator& cursor) {
  auto window = overlay_window(app);
  if (!window) return {};
  // The record starts at -1, which matches neither setting, so ticks keep asking until a first
  // switch is recorded.
  const bool ignore = wanted_ignore_cursor(*window.value(), state, cursor);
  // Switch only on a change: each switch is a request the UI thread has to carry out.
  if (state.applied.load() == (ignore ? 1 : 0)) return {};
  if (auto applied = apply_ignore_cursor(state, *window.value(), ignore); !applied) {
    diag("window", std::string("set_ignore_cursor_events(") + (ignore ? "true" : "false") +
                       ") failed: " + applied.error());
    // Added to the usual 16 ms, so the next try comes about 516 ms later.
    return kCursorSwitchBackOff;
  }
  return {};
}

Result<void> PolledClickThrough::force(bool ignore) {
  auto window = overlay_window(app_);
  if (!window) return fail(window.error());
  return apply_ignore_cursor(state_, *window.value(), ignore);
}

namespace {

class UnknownCursor : public CursorLocator {
 public:
  Result<CursorPoint> locate() override { return fail("no cursor locator"); }
};

}  // namespace

void start_overlay_cursor(const ThreadSpawner& spawner, const AppHandle& app,
                          CursorLocatorFactory makeLocator) {
  spawnOrDie(
      spawner, "overlay-cursor",
      [app, makeLocator] {
        // Made on the polling thread, from captured copies, since the loop outlives the call that
        // started it.
        std::unique_ptr<CursorLocator> cursor =
            makeLocator ? makeLocator() : std::make_unique<UnknownCursor>();
        for (;;) {
          std::this_thread::sleep_for(kCursorPollInterval);
          std::this_thread::sleep_for(poll_cursor_once(app, click_through_state(), *cursor));
        }
      },
      "failed to spawn overlay-cursor thread");
}

}  // namespace kestrel::shell
