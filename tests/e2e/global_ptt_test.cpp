// Global push-to-talk end to end: a radio unit assembled as the program assembles it, on the
// shell's in-process channel with the PTT commands and service over the real X11 tap,
// against the development CAD server. Keys come from xdotool while another client's window
// has the focus, as they would while a game runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "shell/platform/x11/x11_event_tap.h"
#include "support/program/ptt_radio_rig.h"
// Xlib last.
#include "support/desktops/x11_rig.h"

namespace kestrel::panel {
namespace {

using kestrel::testing::xdotool;
using testing::RadioUnit;

class GlobalPtt : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig_.serverRunning());
    ASSERT_TRUE(game_.ok());
    rig_.startPtt(shell::make_x11_event_tap(server_.name()));
    ASSERT_TRUE(rig_.startUnit()) << "the unit shows " << unit_.kind();
    ASSERT_TRUE(kestrel::testing::waitFor([&] { return ptt_.tap_run_loop.load() != nullptr; }));
  }

  bool hasShown(size_t from, const std::string& kind) const {
    auto kinds = unit_.kindsSince(from);
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
  }

  kestrel::testing::PrivateXServer server_;
  kestrel::testing::FocusedWindow game_{server_.name()};
  kestrel::testing::PttRadioRig rig_;
  shell::PttState& ptt_ = rig_.ptt();
  RadioUnit& unit_ = rig_.unit();
};

TEST_F(GlobalPtt, TheBoundKeyPressedInAnotherApplicationStartsAndStopsATransmission) {
  ASSERT_TRUE(xdotool("key t", server_.name()));
  // "tx" shows once the server granted the floor on "tx_start".
  ASSERT_TRUE(unit_.waitFor("tx")) << "the unit shows " << unit_.kind();
  ASSERT_TRUE(xdotool("key t", server_.name()));
  // "tx_stop" ends the transmission; the server's "tx_end" brings the unit back to idle.
  EXPECT_TRUE(unit_.waitFor("idle")) << "the unit shows " << unit_.kind();
}

TEST_F(GlobalPtt, RightShiftHidesTheRadioAndSwitchesGlobalPttOffUntilItComesBack) {
  ASSERT_TRUE(xdotool("key Shift_R", server_.name()));
  ASSERT_TRUE(kestrel::testing::waitFor([&] { return unit_.controller().view().hidden; }));
  ASSERT_TRUE(kestrel::testing::waitFor([&] { return !ptt_.enabled.load(); }));
  const size_t from = unit_.screens().size();
  ASSERT_TRUE(xdotool("key t key Shift_R", server_.name()));
  ASSERT_TRUE(kestrel::testing::waitFor([&] { return !unit_.controller().view().hidden; }));
  ASSERT_TRUE(kestrel::testing::waitFor([&] { return ptt_.enabled.load(); }));
  EXPECT_FALSE(hasShown(from, "tx")) << "the key pressed while hidden keyed the radio";
  ASSERT_TRUE(xdotool("key t", server_.name()));
  EXPECT_TRUE(unit_.waitFor("tx")) << "the unit shows " << unit_.kind();
}

}  // namespace
}  // namespace kestrel::panel
