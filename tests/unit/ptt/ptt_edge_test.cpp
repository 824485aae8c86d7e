// The PTT edge and capture logic, driven through the tap callback's dispatch with scripted
// event records; what the panel would receive is read back from the queue.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "ptt_support.h"
#include "shell/ptt/tap_dispatch.h"

namespace kestrel::shell {
namespace {

using namespace testing;  // NOLINT: the helpers of ptt_support.h
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Feeds scripted tap events to the dispatcher one at a time and compares the whole list of queued
// messages, so an extra message fails a case just as a missing one does. The table covers repeats,
// capture, buttons and modifier flags, with a setup step that changes the started state before the
// first event. The later tests follow a held press through the tap being disabled, through
// repeated calls of release_if_held, and through a queue that is published only after the press.
constexpr uint64_t kLeftShift = 0x2;
// The scripts combine these bits with kRightShiftFlag, because a flags event carries the modifiers
// that are down together, not just the one that changed.
constexpr uint64_t kControl = 0x40000;

struct Scenario {
  std::string name;
  // Runs after the state has started, so it can replace the default binding of key 17.
  std::function<void(PttState&)> setup;
  std::vector<TapEvent> events;
  std::vector<std::string> emitted;
};

TEST(PttEdge, ScriptedInputGivesTheseEventsInOrder) {
  const auto none = [](PttState&) {};
  const auto disabled = [](PttState& s) { s.enabled = false; };
  const auto capturing = [](PttState& s) { s.capture_mode = true; };
  // Both switches are set to show that `enabled` gates capture as well as presses.
  const auto capturingDisabled = [](PttState& s) {
    s.capture_mode = true;
    s.enabled = false;
  };
  // Mouse code 1 is tap button 3: the codes run two below the tap's button numbers, and buttons 2
  // and 4 must not match this binding.
  const auto bindMouse4 = [](PttState& s) {
    s.binding = pack_binding(Binding{BindingKind::Mouse, 1});
  };
  const auto bindLeftShift = [](PttState& s) {
    s.binding = pack_binding(Binding{BindingKind::Key, 56});
  };
  const std::string captureA = R"(ptt://capture {"kind":"key","code":0})";
  const std::string captureB = R"(ptt://capture {"kind":"key","code":11})";
  const std::string toggle = "overlay://toggle null";

  // In the long capture script, key 0 reports once, its repeat is silent, and after its release it
  // reports again. Key 11 then reports although key 0 is still down, and key 17 is captured rather
  // than pressed although it is the binding. In the right shift script the first flags event
  // toggles, the two that add other modifiers do not, flags(0) rearms it, and the last one toggles
  // again.
  const std::vector<Scenario> scenarios = {
      {"auto-repeat gives one press and one release",
       none,
       {keyDown(17), keyDown(17), keyDown(17), keyUp(17)},
       {kPressT, kReleaseT}},
      {"another key while held gives nothing",
       none,
       {keyDown(17), keyDown(0), keyUp(0), keyUp(17)},
       {kPressT, kReleaseT}},
      {"the key code is cut to its low 32 bits",
       none,
       {keyDown((int64_t{1} << 32) + 17), keyUp(17)},
       {kPressT, kReleaseT}},
      {"a release without a press gives nothing", none, {keyUp(17)}, {}},
      {"disabled: the binding gives nothing", disabled, {keyDown(17), keyUp(17)}, {}},
      {"capture: A, its repeats, A again, then B; no press of the binding",
       capturing,
       {keyDown(0), keyDown(0), keyUp(0), keyDown(0), keyDown(11), keyUp(11), keyUp(0), keyDown(17),
        keyUp(17)},
       {captureA, captureA, captureB, R"(ptt://capture {"kind":"key","code":17})"}},
      {"capture while disabled reports nothing", capturingDisabled, {keyDown(0), keyUp(0)}, {}},
      {"capture reports side buttons as mouse codes",
       capturing,
       {buttonDown(4), buttonUp(4), buttonDown(2)},
       {R"(ptt://capture {"kind":"mouse","code":2})"}},
      {"right shift toggles once per press, whatever else changes",
       none,
       {flags(kRightShiftFlag), flags(kRightShiftFlag | kLeftShift),
        flags(kRightShiftFlag | kControl), flags(0), flags(kRightShiftFlag)},
       {toggle, toggle}},
      {"left shift, control and the rest never toggle",
       none,
       {flags(kLeftShift), flags(kControl), flags(0)},
       {}},
      {"right shift toggles while PTT is disabled", disabled, {flags(kRightShiftFlag)}, {toggle}},
      {"right shift does not toggle in capture mode",
       capturing,
       {flags(kRightShiftFlag), flags(0)},
       {}},
      {"the fourth button keys a mouse 1 binding; the middle and fifth do not",
       bindMouse4,
       {buttonDown(2), buttonUp(2), buttonDown(4), buttonUp(4), buttonDown(3), buttonDown(3),
        buttonUp(3)},
       {R"(ptt://press {"kind":"mouse","code":1})", R"(ptt://release {"kind":"mouse","code":1})"}},
      {"a key binding never matches a button with the same code",
       [](PttState& s) {
         // Button 3 also carries code 1, so only the kind keeps this key binding from matching it.
         s.binding = pack_binding(Binding{BindingKind::Key, 1});
       },
       {buttonDown(3), buttonUp(3)},
       {}},
      {"a modifier's key code never presses: modifiers arrive as flag changes",
       bindLeftShift,
       {flags(kLeftShift), flags(0)},
       {}},
  };

  for (const Scenario& s : scenarios) {
    // A fresh state for each scenario keeps a held key, a capture latch or a shift left down from
    // leaking into the next one.
    StartedState started;
    s.setup(started.state);
    for (const TapEvent& event : s.events) {
      // The verdict is checked on each event, including ignored ones: ordinary input never asks
      // for a new tap.
      EXPECT_EQ(dispatch_tap_event(started.state, event), TapVerdict::Continue) << s.name;
    }
    EXPECT_THAT(drain(started.state), ElementsAreArray(s.emitted)) << s.name;
  }
}

TEST(PttEdge, TheOsDisablingTheTapReleasesAHeldBindingAndAsksForANewTap) {
  struct Case {
    TapEventType type;
    const char* line;
  };
  for (const Case& c :
       {Case{TapEventType::DisabledByTimeout,
             "[ptt] event tap was disabled by the OS (TapDisabledByTimeout); reinstalling\n"},
        Case{TapEventType::DisabledByUserInput,
             "[ptt] event tap was disabled by the OS (TapDisabledByUserInput); reinstalling\n"},
        Case{TapEventType::ConnectionLost,
             "[ptt] event tap was disabled (the display connection was lost); reinstalling\n"}}) {
    StartedState started;
    // The press goes in before stderr is captured, so the captured text has to be exactly the one
    // line about the tap.
    dispatch_tap_event(started.state, keyDown(17));
    ::testing::internal::CaptureStderr();
    // The release is queued here, while the key is still physically down. The later key up then
    // finds nothing held, which leaves one press and one release.
    EXPECT_EQ(dispatch_tap_event(started.state, {.type = c.type}), TapVerdict::Reinstall);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
    dispatch_tap_event(started.state, keyUp(17));  // the physical release comes later
    EXPECT_THAT(drain(started.state), ElementsAre(kPressT, kReleaseT));
  }
}

TEST(PttEdge, ReleaseIfHeldNamesTheBindingInForceAndOnlyOnce) {
  StartedState started;
  // With nothing held, this call queues nothing; of the two calls after the press, only the first
  // one releases.
  release_if_held(started.state);
  dispatch_tap_event(started.state, keyDown(17));
  release_if_held(started.state);
  release_if_held(started.state);
  EXPECT_THAT(drain(started.state), ElementsAre(kPressT, kReleaseT));
}

TEST(PttEdge, MessagesBeforeTheQueueExistsAreLost) {
  PttState state;
  // A bare state has had no service start to give it a binding, so without this line key 17 would
  // not match.
  state.binding = pack_binding(kDefaultBinding);
  dispatch_tap_event(state, keyDown(17));  // no queue yet: nothing to post into
  // The hold is recorded even though its message had nowhere to go. That is why the key up after
  // publishing still sends a release, with no press before it.
  EXPECT_TRUE(state.held.held());
  publish_ptt_queue(state);
  dispatch_tap_event(state, keyUp(17));
  EXPECT_THAT(drain(state), ElementsAre(kReleaseT));
}

}  // namespace
}  // namespace kestrel::shell
