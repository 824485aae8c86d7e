// Click-through by hit rect: the store and its refusal message, the inside rule at
// scale 2, the input region that carries the same rule to the window system, and the
// poller's ticks against a substitute window and cursor.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "shell/window/cursor_poller.h"
#include "shell/window/hit_rect.h"
#include "shell/window/input_region.h"
#include "support/fakes/fake_shell_window.h"

namespace kestrel::shell {
namespace {

using ::testing::ElementsAre;
using testing::FakeShellWindow;
using ::testing::IsEmpty;

// Exponents are written out in full and a double takes the fewest digits that identify it, so
// 219.9 does not turn into a long tail. The refusal message checked in the next test shows its
// numbers in such a form.
TEST(HitRect, NumbersInTheMessageTakeTheirShortestPlainForm) {
  const std::vector<std::pair<double, std::string>> cases = {
      {240, "240"},
      {0, "0"},
      {-10, "-10"},
      {0.1, "0.1"},
      {219.9, "219.9"},
      {1e21, "1000000000000000000000"},
      {1.5e-7, "0.00000015"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(shortest_decimal(value), text);
}

// A refused rectangle does not leave the previous one in force: the store becomes empty, which
// means the full window.
TEST(HitRect, AnUnusableRectangleEmptiesTheStoreAndSaysSo) {
  ClickThroughState state;
  ASSERT_TRUE(set_hit_rect(state, {0, 2, 220, 582}));
  auto refused = set_hit_rect(state, {0, 2, 0, 582});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "hit rect 0x582 at (0, 2) is not a usable rectangle; falling back to the full window");
  EXPECT_FALSE(current_hit_rect(state)) << "the full window again";

  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (HitRect bad : {HitRect{0, 0, 10, -1}, HitRect{nan, 0, 10, 10},
                      HitRect{0, 0, std::numeric_limits<double>::infinity(), 10}}) {
    // A good rectangle is stored before each bad one, since otherwise an empty store would prove
    // nothing about the refusal.
    ASSERT_TRUE(set_hit_rect(state, {0, 2, 220, 582}));
    EXPECT_FALSE(set_hit_rect(state, bad));
    EXPECT_FALSE(current_hit_rect(state));
  }
  // A rectangle starting left of the window, or wholly below it, is a real place.
  EXPECT_TRUE(set_hit_rect(state, {-10, 2, 220, 582}));
  EXPECT_TRUE(set_hit_rect(state, {0, 700, 220, 582}));
}

TEST(HitRect, InsideMeansLeftAndTopEdgesInRightAndBottomOutAtTheWindowsScale) {
  // At scale 2 this covers x from 0 up to 440 and y from 4 up to 1168 in pixels, with the upper
  // ends excluded. 219.9 points is pixel 439.8 and inside, 220 is 440 and out, and 1.9 is 3.8 and
  // above the top edge.
  const HitRect radio{0, 2, 220, 582};
  const PhysicalSize inner{480, 1240};
  struct Case {
    double pointX, pointY;  // window-relative, in points
    bool inside;
  };
  for (const Case& c : {Case{219.9, 300, true}, Case{220, 300, false}, Case{0, 2, true},
                        Case{0, 1.9, false}, Case{100, 584, false}, Case{-0.1, 300, false}}) {
    EXPECT_EQ(cursor_inside(radio, 2.0, inner, c.pointX * 2, c.pointY * 2), c.inside)
        << c.pointX << ", " << c.pointY;
  }
  // No rectangle: the whole inner size.
  EXPECT_TRUE(cursor_inside(std::nullopt, 2.0, inner, 479, 0));
  EXPECT_FALSE(cursor_inside(std::nullopt, 2.0, inner, 480, 0));
  // With an unknown scale no point is inside, even though (10, 10) would be at scale 2.
  EXPECT_FALSE(cursor_inside(radio, std::nan(""), inner, 10, 10));
}

// Compares the region with cursor_inside() at every pixel of the window, so the two forms of the
// rule cannot drift apart unnoticed. With edges at 0.3 and 220.2, the first pixel column inside is
// 1 and the last is 220.
TEST(InputRegion, HoldsExactlyThePixelsTheCursorRuleCallsInside) {
  const PhysicalSize inner{480, 1240};
  const double nan = std::nan("");
  struct Case {
    const char* what;
    std::optional<HitRect> rect;
    double scale;
  };
  for (const Case& c : {
           Case{"the radio", HitRect{0, 2, 220, 582}, 2.0},
           Case{"edges between pixels", HitRect{0.3, 2.6, 219.9, 100.2}, 1.0},
           Case{"left of the window", HitRect{-10, 2, 220, 582}, 1.0},
           Case{"partly below", HitRect{0, 500, 220, 582}, 2.0},
           Case{"wholly below, slid away", HitRect{0, 620, 220, 582}, 2.0},
           Case{"no rectangle", std::nullopt, 2.0},
           Case{"scale unknown", HitRect{0, 2, 220, 582}, nan},
       }) {
    const InputRegion region = input_region(c.rect, c.scale, inner);
    int mismatches = 0;
    for (uint32_t v = 0; v < inner.height; ++v) {
      for (uint32_t u = 0; u < inner.width; ++u) {
        // A region that is neither Whole nor Rect contains no pixel, which is the answer needed
        // when the scale is unknown or the rectangle has slid away.
        const bool inRegion =
            region.kind == InputRegion::Kind::Whole ||
            (region.kind == InputRegion::Kind::Rect && region.x <= int64_t{u} &&
             u < region.x + region.width && region.y <= int64_t{v} && v < region.y + region.height);
        // The comparison adds 1 for each pixel where the two disagree; counting keeps a broken
        // rule from printing thousands of failures.
        mismatches += inRegion != cursor_inside(c.rect, c.scale, inner, u, v);
      }
    }
    EXPECT_EQ(mismatches, 0) << c.what;
  }
  EXPECT_EQ(input_region(HitRect{0, 2, 220, 582}, 2.0, inner),
            (InputRegion{InputRegion::Kind::Rect, 0, 4, 440, 1164}));
  // The rectangle starts at row 620 of a window 620 rows high, just past the last row, so nothing
  // is left after clipping.
  EXPECT_EQ(input_region(HitRect{0, 620, 220, 582}, 1.0, {240, 620}), InputRegion::nothing());
}

struct ScriptedCursor : CursorLocator {
  Result<CursorPoint> locate() override {
    // A set failure text takes precedence over point, so a test can make the position unknown and
    // later restore it by clearing the text.
    if (!failWith.empty()) return fail(failWith);
    return point;
  }
  CursorPoint point;
  std::string failWith;
};

// Holds an overlay at screen position (1000, 400) with scale 2, so cursorAt(100, 300) puts the
// cursor at pixel (1200, 1000). The window is shared with the registry, and what a test changes on
// it is what the next tick reads.
struct Poller : ::testing::Test {
  Poller() {
    windows.add(window);
    window->position = {1000, 400};
    window->size = {480, 1240};
    window->scale = 2.0;
  }
  // ASSERT macros return from the function they are in, which a constructor does not allow, so
  // this step cannot move into Poller().
  void SetUp() override { ASSERT_TRUE(set_hit_rect(state, {0, 2, 220, 582})); }
  // The cursor at a window-relative point given in points.
  void cursorAt(double x, double y) { cursor.point = {1000 + x * 2, 400 + y * 2}; }
  // Runs one poll and returns the pause it asks for: 0 normally, kCursorSwitchBackOff when the
  // switch failed.
  std::chrono::milliseconds tick() {
    return poll_cursor_once({.windows = &windows}, state, cursor);
  }

  std::shared_ptr<FakeShellWindow> window = std::make_shared<FakeShellWindow>("main");
  WindowRegistry windows;
  ClickThroughState state;
  ScriptedCursor cursor;
};

TEST_F(Poller, SwitchesOnlyWhenTheCursorCrossesTheOutline) {
  cursorAt(500, 500);            // outside
  // The window already ignores the cursor, but nothing has been recorded as applied yet, so the
  // first tick must still make the call.
  window->ignoresCursor = true;  // the first tick applies its result all the same
  tick();
  tick();
  cursorAt(100, 300);
  tick();
  tick();
  cursorAt(219.9, 300);
  tick();
  cursorAt(220, 300);
  tick();
  // Six ticks lead to three calls. Repeated ticks on one side add none, and neither does moving
  // from 100 to 219.9, which stays inside.
  EXPECT_THAT(window->calls,
              ElementsAre("ignore_cursor true", "ignore_cursor false", "ignore_cursor true"));
}

TEST_F(Poller, AHiddenWindowLetsClicksThroughAndUnknownsLetTheRadioBeUsed) {
  cursorAt(100, 300);
  window->visible = false;
  tick();
  EXPECT_TRUE(window->ignoresCursor);

  window->visible = true;
  // The cursor is put outside, where a known position would let clicks through, so taking the
  // mouse can only come from the failed lookup.
  cursorAt(500, 500);
  cursor.failWith = "cursor on another screen";
  tick();
  EXPECT_FALSE(window->ignoresCursor) << "cursor unknown: the window takes the mouse";

  cursor.failWith.clear();
  // Back to ignoring the cursor first, so that the geometry failure below has something to change.
  tick();
  EXPECT_TRUE(window->ignoresCursor);
  window->failReadWith = "window is being destroyed";
  tick();
  EXPECT_FALSE(window->ignoresCursor) << "geometry unknown: the window takes the mouse";
}

TEST_F(Poller, AFailedSwitchIsLoggedBacksOffAndIsTriedAgain) {
  cursorAt(500, 500);
  window->failWith = "no native window yet";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(tick(), kCursorSwitchBackOff);
  // A failed switch is not recorded as applied, so the second tick tries again and logs again even
  // though the cursor has not moved.
  EXPECT_EQ(tick(), kCursorSwitchBackOff);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[window] set_ignore_cursor_events(true) failed: no native window yet\n"
            "[window] set_ignore_cursor_events(true) failed: no native window yet\n");
  window->failWith.clear();
  EXPECT_EQ(tick(), std::chrono::milliseconds(0));
  EXPECT_TRUE(window->ignoresCursor);
  EXPECT_EQ(state.applied.load(), 1);
}

TEST_F(Poller, ClickThroughSetByCommandLastsUntilTheNextTick) {
  cursorAt(100, 300);
  tick();
  // The command records its switch in the same state the poller reads. The next tick therefore
  // sees a difference from what it wants over the radio and switches back.
  ASSERT_TRUE(apply_ignore_cursor(state, *window, true));  // "set_click_through" true
  tick();
  EXPECT_FALSE(window->ignoresCursor);
}

TEST_F(Poller, ACommandRacingATickCannotLeaveTheRadioUnclickable) {
  cursorAt(100, 300);  // over the radio: the window must take the mouse
  // The poller's switches run later on the UI thread; "set_click_through" true lands
  // between the poller's request and its record of it.
  window->queueSwitches = true;
  // Runs inside the poller's own request, so the command's switch is queued second and decides how
  // the window ends up.
  window->duringNextAction = [&] { ASSERT_TRUE(apply_ignore_cursor(state, *window, true)); };
  tick();
  window->runQueued();  // the poller's "take the mouse", then the command's "ignore it"
  // Confirms the race took place: the window now ignores the mouse over the radio. Had the poller
  // recorded its own request last, the next tick would see nothing to change and leave it so.
  ASSERT_TRUE(window->ignoresCursor);
  tick();
  window->runQueued();
  EXPECT_FALSE(window->ignoresCursor) << "the next tick must see what the window ended with";
}

TEST_F(Poller, WithoutTheOverlayWindowItKeepsPollingQuietly) {
  windows.remove("main");
  ::testing::internal::CaptureStderr();
  // A missing window is not a failed switch, so there is no back-off and no log line that would
  // repeat on every tick.
  EXPECT_EQ(tick(), std::chrono::milliseconds(0));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_THAT(window->calls, IsEmpty());
}

}  // namespace
}  // namespace kestrel::shell
