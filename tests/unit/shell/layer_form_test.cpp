// The overlay's form on a Wayland desktop: which form a session gets, and how the position
// the rest of the shell keeps becomes a layer surface's margins from its anchor edges.
#include <gtest/gtest.h>

#include <limits>

#include "shell/platform/layer_margins.h"
#include "shell/platform/overlay_form.h"

namespace kestrel::shell {
namespace {

struct FormCase {
  const char* session;
  SessionFacts facts;
  OverlayForm form;
};

// The layer surface needs both halves, and two cases each lack just one of them: the compositor's
// layer shell or Qt's Wayland platform. Facts a case does not name keep their defaults, so the X11
// desktop is simply `{}`.
TEST(OverlayFormChoice, LayerSurfaceOnlyWhereTheCompositorAndQtCanBothMakeOne) {
  const FormCase cases[] = {
      {"X11 desktop", {}, OverlayForm::X11Window},
      {"compositor gone", {.waylandDisplayNamed = true}, OverlayForm::X11Window},
      {"GNOME: no layer shell",
       {.waylandDisplayNamed = true, .compositorReached = true, .toolkitSpeaksWayland = true},
       OverlayForm::X11Window},
      {"layer shell but no Qt Wayland platform",
       {.waylandDisplayNamed = true, .compositorReached = true, .layerShellOffered = true},
       OverlayForm::X11Window},
      {"KDE Plasma or sway",
       {.waylandDisplayNamed = true,
        .compositorReached = true,
        .layerShellOffered = true,
        .toolkitSpeaksWayland = true},
       OverlayForm::WaylandLayer},
  };
  for (const FormCase& c : cases) {
    const OverlayChoice choice = choose_overlay_form(c.facts);
    EXPECT_EQ(choice.form, c.form) << c.session;
    // A reason is required for each choice, the layer surface included, not just for falling back
    // to X11.
    EXPECT_FALSE(choice.why.empty()) << c.session;
  }
}

struct MarginCase {
  const char* where;
  LogicalRect window;
  LogicalRect output;
  LayerMargins margins;
};

// Margins are {right, bottom}, the output's far edge less the window's. At bottom right: 1920 -
// (1668 + 240) = 12 and 1080 - (448 + 620) = 12. A window past an edge gets a negative margin:
// 1920 - (1800 + 240) = -120. In the last case the right margin would be 2147485328, beyond 32
// bits, so it has to stop at the maximum instead of wrapping round.
TEST(LayerMargins, PositionBecomesDistanceFromTheRightAndBottomEdges) {
  const LogicalRect primary{0, 0, 1920, 1080};
  // Its right edge is at x = 0, so the output's origin has to enter the sum: 0 - (-1500 + 240) =
  // 1260.
  const LogicalRect leftOfPrimary{-1920, 0, 1920, 1080};
  const MarginCase cases[] = {
      // The first-run place: 12 points in from the corner.
      {"bottom right", {1668, 448, 240, 620}, primary, {12, 12}},
      {"top left", {0, 0, 240, 620}, primary, {1680, 460}},
      {"on a display left of the primary", {-1500, 200, 240, 620}, leftOfPrimary, {1260, 260}},
      {"past the right and bottom edges", {1800, 600, 240, 620}, primary, {-120, -140}},
      {"far off in 32-bit space",
       {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min(), 240, 620},
       primary,
       {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()}},
  };
  for (const MarginCase& c : cases) {
    EXPECT_EQ(margins_for(c.window, c.output), c.margins) << c.where;
  }
}

}  // namespace
}  // namespace kestrel::shell
