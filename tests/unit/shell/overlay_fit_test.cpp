// The whole radio on every work area: the window's size for a display, where it lands, and
// whether the drawn radio (its outline, EMER and QUIT) still takes the mouse at that size.
#include "shell/window/overlay_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "panel/ui/faceplate/faceplate_layout.h"
#include "panel/ui/faceplate/hit_rect_report.h"
#include "shell/window/input_region.h"
#include "shell/window/position_rules.h"
#include "support/fakes/fake_shell_window.h"

namespace kestrel::shell {
namespace {

namespace layout = panel::layout;

// A 1920-pixel-wide display whose work area is `heightPoints` logical points tall.
Monitor display(double heightPoints, double scale) {
  return {{0, 0},
          {static_cast<uint32_t>(std::lround(1920 * scale)),
           static_cast<uint32_t>(std::lround(heightPoints * scale))},
          scale};
}

// The window's size in pixels as the window system gives it.
PhysicalSize outer_pixels(const OverlayFit& fit, double scale) {
  return {static_cast<uint32_t>(std::lround(fit.width * scale)),
          static_cast<uint32_t>(std::lround(fit.height * scale))};
}

bool covers(const InputRegion& region, double u, double v) {
  if (region.kind == InputRegion::Kind::Whole) return true;
  if (region.kind == InputRegion::Kind::Nothing) return false;
  return region.x <= u && u < region.x + double(region.width) && region.y <= v &&
         v < region.y + double(region.height);
}

struct WorkArea {
  double heightPoints;
  double scale;
};

class EveryWorkArea : public ::testing::TestWithParam<WorkArea> {};

TEST_P(EveryWorkArea, TheWholeRadioIsOnTheScreenAndOperable) {
  const auto [heightPoints, s] = GetParam();
  const Monitor monitor = display(heightPoints, s);
  const OverlayFit fit = fit_overlay(monitor);
  const PhysicalSize outer = outer_pixels(fit, s);

  // Bottom right, the whole window lies in the work area.
  EXPECT_TRUE(lies_within_work_area(monitor, bottom_right_position(monitor, outer), outer));
  // Where the radio and its margin fit, nothing changes.
  if (heightPoints >= kOverlayHeight + 12)
    EXPECT_EQ(fit, OverlayFit{});
  else
    EXPECT_LT(fit.scale, 1.0);
  EXPECT_NEAR(fit.width, kOverlayWidth * fit.scale, 1.0);

  // The hit rect the panel sends covers the radio as drawn at the fit's scale, no more than
  // a pixel beyond it, and the input shape made from it covers the same.
  const double k = fit.scale;
  const auto sent = panel::scaleHitRect(panel::HitRect{0, 2, 220, 582}, k);
  const HitRect rect{double(sent.x), double(sent.y), double(sent.width), double(sent.height)};
  const InputRegion region = input_region(rect, s, outer);
  const double bodyTop = 2 * k * s, bodyBottom = 584 * k * s, bodyRight = 220 * k * s;
  EXPECT_TRUE(covers(region, 0, std::ceil(bodyTop)));  // the first whole pixel row of the tip
  EXPECT_TRUE(covers(region, bodyRight - 1, bodyBottom - 1));
  EXPECT_FALSE(covers(region, bodyRight + 1.5 * s, bodyTop + 10));
  EXPECT_FALSE(covers(region, 10, bodyBottom + 1.5 * s));

  // A click in the middle of EMER and of QUIT reaches the window, and lands on the button
  // once taken back to the radio's own coordinates.
  for (const layout::Box& button : {layout::HS_EMERGENCY, layout::QUIT_BUTTON}) {
    const double u = (button.x + button.width / 2) * k * s;
    const double v = (button.y + button.height / 2) * k * s;
    EXPECT_TRUE(covers(region, u, v));
    EXPECT_LT(v, outer.height);
    const double rx = u / (k * s), ry = v / (k * s);
    EXPECT_TRUE(button.x <= rx && rx < button.right() && button.y <= ry && ry < button.bottom());
  }
}

INSTANTIATE_TEST_SUITE_P(HeightsAndScales, EveryWorkArea,
                         ::testing::Values(WorkArea{1040, 1}, WorkArea{632, 1}, WorkArea{620, 1},
                                           WorkArea{540, 1}, WorkArea{400, 1}, WorkArea{1040, 1.5},
                                           WorkArea{632, 1.5}, WorkArea{620, 1.5},
                                           WorkArea{540, 1.5}, WorkArea{400, 1.5},
                                           WorkArea{1040, 2}, WorkArea{632, 2}, WorkArea{620, 2},
                                           WorkArea{540, 2}, WorkArea{400, 2}),
                         [](const auto& info) {
                           return "h" + std::to_string(int(info.param.heightPoints)) + "_x" +
                                  std::to_string(int(info.param.scale * 10));
                         });

TEST(OverlayFit, OnASecondDisplayOrABrokenOneStaysSensible) {
  // 1080 pixels at 200 %: 540 points less 12 leaves 528 points for the window.
  const Monitor tall{{1920, -200}, {3840, 1080}, 2.0};
  EXPECT_EQ(fit_overlay(tall), (OverlayFit{528.0 / 620, 204, 528}));
  // No work area at all (a display mid-setup), or no usable scale: never a dot, never a
  // division by zero.
  EXPECT_EQ(fit_overlay(Monitor{{0, 0}, {0, 0}, 1.0}).height, 155);
  EXPECT_EQ(fit_overlay(Monitor{{0, 0}, {1920, 1080}, 0.0}), OverlayFit{});
}

TEST(OverlayFit, FollowsTheDisplayTheWindowIsOn) {
  testing::FakeShellWindow window("main");
  window.current = display(540, 2);
  window.primary = display(1040, 1);
  EXPECT_EQ(fit_overlay_on(window)->height, 528);
  window.current.reset();
  EXPECT_EQ(fit_overlay_on(window), OverlayFit{});
  window.primary.reset();
  EXPECT_FALSE(fit_overlay_on(window).has_value());
}

}  // namespace
}  // namespace kestrel::shell
