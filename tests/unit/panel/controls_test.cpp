// The front-panel controls' rules, driven by hand: the keypad entry, QUIT's two presses,
// the knobs' turning and the emergency button's hold.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "panel/ui/controls/buttons/emergency_hold.h"
#include "panel/ui/controls/keypad/keypad_logic.h"
#include "panel/ui/controls/knobs/knob_logic.h"
#include "support/fakes/manual_time.h"

namespace kestrel::panel {
namespace {

using testing::ManualTime;

// What the keypad reported, one line per callback.
std::vector<std::string> pressKeys(std::string value, const std::string& keys) {
  std::vector<std::string> calls;
  const KeypadEvents events{
      .onChange =
          [&](const std::string& text) {
            calls.push_back("change " + text);
            // Each key must see what the one before it left: with 46012 and the keys 5 and #, the
            // submit carries 460125 only because the 5 is stored here.
            value = text;
          },
      .onSubmit = [&](const std::string& text) { calls.push_back("submit " + text); },
      .onInvalid = [&] { calls.push_back("invalid"); },
  };
  for (char key : keys) pressKeypadKey(key, value, events);
  return calls;
}

TEST(Keypad, EntryRules) {
  struct Case {
    std::string value, keys;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"", "4", {"change 4"}},      {"46012", "5#", {"change 460125", "submit 460125"}},
      {"460125", "7", {}},  // a seventh digit is not typed
      {"", "#", {"invalid"}},       {"01234", "5#", {"change 012345", "invalid"}},  // leading zero
      {"4601", "#", {"invalid"}},                                                   // too short
      {"460125", "*", {"change "}}, {"", "*", {"change "}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pressKeys(c.value, c.keys), c.calls) << "value '" << c.value << "' keys " << c.keys;
  }
  EXPECT_FALSE(isValidEntry("46012a"));
}

// Keeps the answer callback of the quit request in pendingQuit, so a test decides when the app
// answers, and with what; until then the quit stays busy.
class QuitTest : public ::testing::Test {
 protected:
  ManualTime time;
  int quitRequests = 0;
  std::function<void(bool)> pendingQuit;
  QuitArming quit{{
      .timers = &time,
      .clock = &time,
      .quitApp =
          [this](std::function<void(bool)> done) {
            ++quitRequests;
            pendingQuit = std::move(done);
          },
  }};
};

TEST_F(QuitTest, SecondPressWithinTheGuardIsIgnored) {
  quit.press();
  time.advance(100);
  quit.press();
  EXPECT_EQ(quitRequests, 0);
  EXPECT_TRUE(quit.armed());
}

TEST_F(QuitTest, SecondPressAfterTheGuardQuitsAndBlocksFurtherPresses) {
  quit.press();
  time.advance(1000);
  quit.press();
  EXPECT_EQ(quitRequests, 1);
  EXPECT_TRUE(quit.busy());
  // No answer has come through pendingQuit, so the request is still under way and a third press
  // must not make another.
  quit.press();
  EXPECT_EQ(quitRequests, 1);
}

TEST_F(QuitTest, DisarmsByItselfAfterThreeSeconds) {
  quit.press();
  time.advance(2999);
  EXPECT_TRUE(quit.armed());
  time.advance(1);
  EXPECT_FALSE(quit.armed());
  // The next press arms again rather than quitting.
  quit.press();
  EXPECT_EQ(quitRequests, 0);
  EXPECT_TRUE(quit.armed());
}

TEST_F(QuitTest, ARefusedQuitLiftsTheBlockAndDisarms) {
  quit.press();
  time.advance(500);
  quit.press();
  // The answer false means the app stays. Both flags fall, so the next press counts as a first
  // one: it arms, and the requests stay at 1.
  pendingQuit(false);
  EXPECT_FALSE(quit.busy());
  EXPECT_FALSE(quit.armed());
  quit.press();
  EXPECT_TRUE(quit.armed());
  EXPECT_EQ(quitRequests, 1);
}

// Points on a circle of radius 20 round (100, 100), at an angle in degrees (y downward).
std::pair<double, double> at(double deg) {
  const double rad = deg * 3.14159265358979323846 / 180;
  return {100 + 20 * std::cos(rad), 100 + 20 * std::sin(rad)};
}

KnobDrag dragFrom(double deg, double startValue) {
  auto [x, y] = at(deg);
  auto drag = KnobDrag::begin(100, 100, x, y, startValue);
  EXPECT_TRUE(drag.has_value());
  return *drag;
}

// Turns in steps of at most 10 degrees, as a pointer would move.
void turn(KnobDrag& drag, double& deg, double by) {
  // The steps add up to the turn asked for: 54 degrees become 6 steps of 9. The angle goes back to
  // the caller through deg, so the next turn starts where this one ended.
  const int steps = static_cast<int>(std::ceil(std::abs(by) / 10));
  for (int i = 0; i < steps; ++i) {
    deg += by / steps;
    auto [x, y] = at(deg);
    drag.moveTo(x, y);
  }
}

TEST(Knobs, VolumeDragStopsAtTheEndAndTurnsBackFromIt) {
  double deg = -90;
  KnobDrag drag = dragFrom(deg, 0.8);
  // Full travel is 270 degrees, so 54 degrees add 54 / 270 = 0.2 and take 0.8 just to the end.
  turn(drag, deg, 54);
  EXPECT_NEAR(drag.volume(), 1.0, 1e-9);
  turn(drag, deg, 100);  // past the end
  EXPECT_NEAR(drag.volume(), 1.0, 1e-9);
  // The 100 degrees past the end are not stored up: the first 20 back lower the volume at once, by
  // 20 / 270.
  turn(drag, deg, -20);
  EXPECT_NEAR(drag.volume(), 1.0 - 20.0 / 270, 1e-9);
}

TEST(Knobs, DragAcrossTheAngleSeamKeepsCounting) {
  double deg = 170;  // atan2 jumps from +180 to -180 here
  KnobDrag drag = dragFrom(deg, 0.0);
  // The pointer ends at 210 degrees, which atan2 reports as -150. A plain difference from 170
  // would give -320 instead of 40.
  turn(drag, deg, 40);
  EXPECT_NEAR(drag.turnedDeg(), 40, 1e-9);
}

TEST(Knobs, PressInTheDeadZoneStartsNoDrag) {
  // 4 px from the centre is too near to start, 6 px is enough; so close in, a small move would
  // swing the angle widely.
  EXPECT_FALSE(KnobDrag::begin(100, 100, 104, 100, 0.5).has_value());
  EXPECT_TRUE(KnobDrag::begin(100, 100, 106, 100, 0.5).has_value());
}

TEST(Knobs, ChannelDragOneStepPerSixtyDegreesWrapping) {
  double deg = 0;
  KnobDrag drag = dragFrom(deg, 1);
  // The half rounds upward, so -2.5 becomes -2. std::round would make it -3 and the channel 2
  // instead of 3.
  turn(drag, deg, -150);  // 1 + round(-2.5) = -1, wrapped
  EXPECT_EQ(drag.channel(4), 3);
  // The net turn from the start is now 29 degrees, 0.48 of a step, which rounds to none; the 2
  // degrees below make 31, or 0.52, and round to one.
  turn(drag, deg, 150 + 29);
  EXPECT_EQ(drag.channel(4), 1);
  turn(drag, deg, 2);
  EXPECT_EQ(drag.channel(4), 2);
  EXPECT_EQ(drag.channel(0), std::nullopt);
}

TEST(Knobs, WheelAndKeys) {
  EXPECT_EQ(channelAfterWheel(3, 4, -120), 0);  // scrolling up from the last row wraps
  EXPECT_EQ(channelAfterWheel(0, 4, 120), 3);
  EXPECT_EQ(channelAfterWheel(0, 4, 0), 3);  // no vertical movement turns down
  EXPECT_EQ(channelAfterWheel(0, 0, -1), std::nullopt);
  EXPECT_DOUBLE_EQ(volumeAfterWheel(0.8, -1), 0.8 + VOLUME_STEP);
  EXPECT_DOUBLE_EQ(volumeAfterWheel(0.98, -1), 1.0);
  EXPECT_DOUBLE_EQ(volumeAfterWheel(0.02, 0), 0.0);
  EXPECT_DOUBLE_EQ(volumeAfterKey(0.5, KnobKey::Right), 0.55);
  EXPECT_DOUBLE_EQ(volumeAfterKey(0.5, KnobKey::Home), 0.0);
  EXPECT_DOUBLE_EQ(volumeAfterKey(0.5, KnobKey::End), 1.0);
  EXPECT_EQ(channelAfterKey(-1, 4, KnobKey::Up), 0);  // -1 is row 3
  EXPECT_EQ(channelAfterKey(0, 4, KnobKey::Left), 3);
  EXPECT_EQ(channelAfterKey(0, 4, KnobKey::Home), std::nullopt);
}

TEST(Knobs, PointerAngles) {
  // The rotor sweeps from -135 to 135 degrees, and 1.5 is held at the end. Channels spread over
  // the same arc: the middle one of three gives -135 + 270 * 1 / 2 = 0.
  EXPECT_DOUBLE_EQ(volumeRotorDeg(0), -135);
  EXPECT_DOUBLE_EQ(volumeRotorDeg(1.5), 135);
  EXPECT_DOUBLE_EQ(channelRotorDeg(3, 4), 135);
  EXPECT_DOUBLE_EQ(channelRotorDeg(1, 3), 0);
  EXPECT_DOUBLE_EQ(channelRotorDeg(0, 1), 0);  // a lone preset sits at the middle
  EXPECT_DOUBLE_EQ(channelRotorDeg(0, 0), 0);
}

// The hold acts only when it is called: time passing is noticed at the next frame(), so the clock
// moves first and a frame follows it.
class EmergencyHoldTest : public ::testing::Test {
 protected:
  // Runs display frames every 16 ms for `ms`.
  void holdFor(double ms) {
    for (double t = 0; t < ms; t += 16) {
      // The last frame is cut short so that the clock lands on the time asked for: 200 ms is 12
      // frames of 16 and one of 8.
      time.advance(std::min(16.0, ms - t));
      hold.frame();
    }
  }

  ManualTime time;
  std::vector<std::string> calls;
  EmergencyHold hold{{
      .clock = &time,
      .onActivate = [this] { calls.push_back("activate at " + std::to_string(int(time.nowMs()))); },
      .onCancel = [this] { calls.push_back("cancel at " + std::to_string(int(time.nowMs()))); },
  }};
};

TEST_F(EmergencyHoldTest, InactiveButtonActivatesOnATapAtRelease) {
  ASSERT_TRUE(hold.begin());
  holdFor(200);
  EXPECT_TRUE(calls.empty());
  EXPECT_NEAR(hold.progress(), 200.0 / 1500, 0.02);
  hold.end();
  EXPECT_EQ(calls, std::vector<std::string>{"activate at 200"});
  EXPECT_EQ(hold.progress(), 0);
}

TEST_F(EmergencyHoldTest, InactiveButtonHeldActivatesAtTheFullHoldOnly) {
  hold.begin();
  time.advance(1499);
  hold.frame();
  EXPECT_TRUE(calls.empty()) << "a millisecond short of the hold";
  time.advance(1);
  hold.frame();
  // The hold has fired already; neither the further frames nor the release may fire it a second
  // time.
  holdFor(500);
  hold.end();
  EXPECT_EQ(calls, std::vector<std::string>{"activate at 1500"});
}

TEST_F(EmergencyHoldTest, ActiveButtonCancelsOnlyAfterAFullHold) {
  hold.setActive(true);
  hold.begin();
  holdFor(1000);
  hold.end();
  EXPECT_TRUE(calls.empty());

  // The 1000 ms of the first try do not count: this hold starts at 1000 and cancels at 1000 + 1500
  // = 2500.
  hold.begin();
  holdFor(1500);
  EXPECT_EQ(calls, std::vector<std::string>{"cancel at 2500"});
  EXPECT_EQ(hold.progress(), 1);  // the ring stays full until the release
  hold.end();
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(EmergencyHoldTest, AbortNeitherActivatesNorCancels) {
  for (bool active : {false, true}) {
    hold.setActive(active);
    hold.begin();
    holdFor(1000);
    hold.abort();
    // Without the abort this release would count as a tap on the inactive button and activate.
    hold.end();
    holdFor(1000);
  }
  EXPECT_TRUE(calls.empty());
}

TEST_F(EmergencyHoldTest, DisabledOrAlreadyHoldingStartsNothing) {
  hold.setDisabled(true);
  EXPECT_FALSE(hold.begin());
  hold.setDisabled(false);
  EXPECT_TRUE(hold.begin());
  EXPECT_FALSE(hold.begin());
}

TEST_F(EmergencyHoldTest, ReadsTheLatestActiveValueAtRelease) {
  hold.begin();
  holdFor(300);
  hold.setActive(true);  // acknowledged meanwhile: a short press no longer activates
  hold.end();
  EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace kestrel::panel
