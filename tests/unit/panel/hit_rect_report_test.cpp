// The hit rect the faceplate reports: the radio's outline, sent only when it changes, and
// kept below the window while the radio is hidden.
#include "panel/ui/faceplate/hit_rect_report.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrel::panel {
namespace {

using layout::Box;

const std::vector<Box> kOutline = {layout::CHASSIS, layout::ANTENNA_WHIP, layout::ANTENNA_TIP,
                                   layout::ANTENNA_COLLAR};

// A faceplate reduced to what the report reads: where the radio is and the window's height.
struct Slide {
  double offsetY = 0;
  double innerHeight = 620;
  bool laidOut = true;
  std::vector<HitRect> sent;
  HitRectReporter reporter{{
      .measureBoxes =
          [this] {
            std::vector<Box> boxes;
            for (Box box : kOutline) {
              if (!laidOut) box.width = box.height = 0;
              box.y += offsetY;
              boxes.push_back(box);
            }
            return boxes;
          },
      .innerHeight = [this] { return innerHeight; },
      .send = [this](const HitRect& rect) { sent.push_back(rect); },
  }};
};

TEST(HitRect, MeasuresTheOutlineRoundedOutward) {
  EXPECT_EQ(measureHitRect(kOutline), (HitRect{0, 2, 220, 582}));
  EXPECT_EQ(measureHitRect({{0.5, 1.2, 10, 10}, {0, 0, 0, 50}}), (HitRect{0, 1, 11, 11}));
  EXPECT_EQ(measureHitRect({}), HitRect{});
}

TEST(HitRect, FirstReportThenNothingWhileUnchanged) {
  Slide slide;
  slide.reporter.report();
  slide.innerHeight = 700;  // a window resize that does not move the radio
  slide.reporter.report();
  EXPECT_EQ(slide.sent, (std::vector<HitRect>{{0, 2, 220, 582}}));
}

TEST(HitRect, NothingBeforeLayout) {
  Slide slide;
  slide.laidOut = false;
  slide.reporter.report();
  EXPECT_TRUE(slide.sent.empty());
}

TEST(HitRect, HidingAndShowingWithTheSlide) {
  Slide slide;
  slide.reporter.report();
  slide.reporter.setHidden(true);
  slide.reporter.report();  // the radio has not moved yet
  slide.offsetY = 620;      // the slide ends
  slide.reporter.report();
  slide.reporter.setHidden(false);
  slide.reporter.report();  // still below the window
  slide.offsetY = 0;        // the slide back ends
  slide.reporter.report();
  EXPECT_EQ(slide.sent,
            (std::vector<HitRect>{
                {0, 2, 220, 582}, {0, 620, 220, 582}, {0, 622, 220, 582}, {0, 2, 220, 582}}));
}

TEST(HitRect, ReducedMotionSendsOneRectangleEachWay) {
  Slide slide;
  slide.reporter.report();
  slide.offsetY = 620;  // moved at once, before the report
  slide.reporter.setHidden(true);
  slide.reporter.report();
  slide.offsetY = 0;
  slide.reporter.setHidden(false);
  slide.reporter.report();
  EXPECT_EQ(slide.sent,
            (std::vector<HitRect>{{0, 2, 220, 582}, {0, 622, 220, 582}, {0, 2, 220, 582}}));
}

}  // namespace
}  // namespace kestrel::panel
