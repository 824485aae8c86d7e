// One physical press heard through several paths (the X server's raw input, the desktop's
// shortcut portal, the session bus) keys the radio once, whatever order the paths report in.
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

// One step of a script: at `atMs`, one path reports its down or its up.
struct Step {
  int64_t atMs;
  std::function<void(PttState&)> act;
};

Step tap(int64_t atMs, bool down) {
  return {atMs, [down](PttState& s) { dispatch_tap_event(s, down ? keyDown(17) : keyUp(17)); }};
}
Step path(int64_t atMs, PressSource source, bool down) {
  return {atMs,
          [source, down](PttState& s) { down ? binding_down(s, source) : binding_up(s, source); }};
}
Step portal(int64_t atMs, bool down) {
  return path(atMs, PressSource::Portal, down);
}
// The session-bus method is a press without a hold: down and up at once.
Step bus(int64_t atMs) {
  return {atMs, [](PttState& s) {
            binding_down(s, PressSource::Bus);
            binding_up(s, PressSource::Bus);
          }};
}

struct Script {
  std::string name;
  std::vector<Step> steps;
  std::vector<std::string> emitted;
};

TEST(PressSources, EachPhysicalPressKeysTheRadioOnceWhicheverPathsHearIt) {
  const std::vector<std::string> once = {kPressT, kReleaseT};
  const std::vector<std::string> twice = {kPressT, kReleaseT, kPressT, kReleaseT};
  const std::vector<Script> scripts = {
      {"tap and portal overlapping, tap first",
       {tap(0, true), portal(3, true), tap(90, false), portal(92, false)},
       once},
      {"portal and tap overlapping, portal first, released in the other order",
       {portal(0, true), tap(2, true), portal(80, false), tap(85, false)},
       once},
      {"the portal's whole press arrives after the tap's",
       {tap(0, true), tap(60, false), portal(70, true), portal(75, false)},
       once},
      {"the tap's whole press arrives after the portal's",
       {portal(0, true), portal(40, false), tap(200, true), tap(260, false)},
       once},
      {"a desktop binding calling the bus right after the tap heard the key",
       {tap(0, true), tap(50, false), bus(55)},
       once},
      {"two presses through one path, quickly: both count",
       {tap(0, true), tap(40, false), tap(80, true), tap(120, false)},
       twice},
      {"two bus calls in a row: both count", {bus(0), bus(30)}, twice},
      {"the other path well after the press ended is a new press",
       {tap(0, true), tap(50, false), portal(50 + kEchoWindowMs, true),
        portal(60 + kEchoWindowMs, false)},
       twice},
      {"an echo's hold does not swallow the next real press",
       {tap(0, true), tap(50, false), portal(60, true), portal(70, false), tap(1000, true),
        tap(1050, false)},
       twice},
      {"portal repeats while held give nothing",
       {portal(0, true), portal(30, true), portal(60, true), portal(90, false)},
       once},
  };
  for (const Script& script : scripts) {
    SCOPED_TRACE(script.name);
    StartedState started;
    int64_t now = 0;
    started.state.now_ms = [&now] { return now; };
    for (const Step& step : script.steps) {
      now = step.atMs;
      step.act(started.state);
    }
    EXPECT_THAT(drain(started.state), ElementsAreArray(script.emitted));
  }
}

TEST(PressSources, OtherPathsAreGatedLikeTheTapAndNameTheBindingInForce) {
  StartedState started;
  PttState& state = started.state;
  state.binding = pack_binding(Binding{BindingKind::Mouse, 2});
  binding_down(state, PressSource::Portal);
  binding_up(state, PressSource::Portal);
  state.enabled = false;
  binding_down(state, PressSource::Bus);
  state.enabled = true;
  state.capture_mode = true;
  binding_down(state, PressSource::Portal);  // a desktop shortcut is not an input to capture
  EXPECT_THAT(drain(state), ElementsAre(R"(ptt://press {"kind":"mouse","code":2})",
                                        R"(ptt://release {"kind":"mouse","code":2})"));
}

TEST(PressSources, DisablingEndsAPortalHoldOnceAndItsLateReleaseGivesNothing) {
  StartedState started;
  PttState& state = started.state;
  binding_down(state, PressSource::Portal);
  dispatch_tap_event(state, keyDown(17));
  release_if_held(state);
  binding_up(state, PressSource::Portal);
  dispatch_tap_event(state, keyUp(17));
  EXPECT_THAT(drain(state), ElementsAre(kPressT, kReleaseT));
}

// A click on the radio while the key is held: its release will come up in our own window.
TEST(PressSources, TheRadioTakingTheKeyboardEndsAHeldPressInTheHoldingModesOnly) {
  const std::vector<std::pair<TalkMode, std::vector<std::string>>> cases = {
      {TalkMode::Toggle, {kPressT}},
      {TalkMode::Hold, {kPressT, kReleaseT}},
      {TalkMode::TapOrHold, {kPressT, kReleaseT}},
  };
  for (const auto& [mode, emitted] : cases) {
    StartedState started;
    PttState& state = started.state;
    dispatch_tap_event(state, keyDown(17));
    binding_down(state, PressSource::Portal);
    overlay_took_keyboard(state, mode);
    // Whatever still arrives of the hold (the portal's repeats, the key's late release) adds
    // nothing, and the key works again afterwards.
    binding_up(state, PressSource::Portal);
    EXPECT_THAT(drain(state), ElementsAreArray(emitted)) << talk_mode_name(mode);
    dispatch_tap_event(state, keyUp(17));
    drain(state);
    dispatch_tap_event(state, keyDown(17));
    EXPECT_THAT(drain(state), ElementsAre(kPressT)) << talk_mode_name(mode);
  }
  StartedState idle;
  overlay_took_keyboard(idle.state, TalkMode::Hold);
  EXPECT_THAT(drain(idle.state), IsEmpty());
}

}  // namespace
}  // namespace kestrel::shell
