// The PTT commands against the shared state: what they return, and the releases they emit
// on the way (binding change, disable, the capture bracket).
#include "shell/ptt/ptt_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ptt_support.h"
#include "shell/ptt/ptt_catalog.h"
#include "shell/ptt/ptt_service.h"
#include "shell/ptt/tap_dispatch.h"

namespace kestrel::shell {
namespace {

using namespace testing;  // NOLINT: the helpers of ptt_support.h
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Sends PTT commands through a command table and tap events straight to the dispatcher, both
// acting on one shared state, so the tests see how a command cuts into a key already held.
// Draining the queue shows the messages from both routes in one ordered list. The fixture starts
// the state first and registers the commands on it afterwards. The last test builds a bare state
// instead, to read the binding before and after the service starts.
struct PttCommandsTest : ::testing::Test {
  PttCommandsTest() { register_ptt_commands(table, state); }

  // The result's JSON, or "error: <text>".
  std::string call(const std::string& command, const Json& args = Json::object()) {
    // There are two layers here: the outer value() takes the Result out of what dispatch returns,
    // and only the Result tells a command's success from its error.
    Result<Json> result = table.dispatch(command, args).value();
    return result ? result.value().dump() : "error: " + result.error();
  }
  std::string setBinding(const Json& binding) {
    return call("set_ptt_binding", Json{{"binding", binding}});
  }
  void input(const TapEvent& event) { dispatch_tap_event(state, event); }

  // This has to stay above `state`: members are initialised in declaration order, and the
  // reference binds into this object.
  StartedState started;
  PttState& state = started.state;
  CommandTable table;
};

TEST_F(PttCommandsTest, ChangingTheBindingWhileHeldReleasesTheOldOne) {
  input(keyDown(17));
  EXPECT_EQ(setBinding({{"kind", "mouse"}, {"code", 2}}), R"({"kind":"mouse","code":2})");
  input(keyUp(17));  // no longer the binding
  // Tap button 4 is mouse code 2, so this matches the new binding and presses at once.
  input(buttonDown(4));
  EXPECT_THAT(drain(state),
              ElementsAre(kPressT, kReleaseT, R"(ptt://press {"kind":"mouse","code":2})"));
  EXPECT_EQ(call("get_ptt_binding"), R"({"kind":"mouse","code":2})");
}

TEST_F(PttCommandsTest, SettingTheSameBindingWhileHeldStillReleases) {
  // The command does not compare old and new: key 17 replaced by key 17 still ends the hold.
  input(keyDown(17));
  EXPECT_EQ(setBinding({{"kind", "key"}, {"code", 17}}), R"({"kind":"key","code":17})");
  EXPECT_THAT(drain(state), ElementsAre(kPressT, kReleaseT));
}

// Both refusals come before the held press is touched. Code 200 fails the range check and "T"
// fails as an argument, yet the old binding stays, the key still counts as held and no release is
// queued.
TEST_F(PttCommandsTest, AnInvalidBindingChangesNothingAndEmitsNothing) {
  input(keyDown(17));
  EXPECT_EQ(setBinding({{"kind", "key"}, {"code", 200}}), "error: key code 200 is out of range");
  EXPECT_EQ(setBinding("T"),
            "error: invalid args `binding` for command `set_ptt_binding`: expected a binding "
            "{\"kind\", \"code\"}, got a string");
  EXPECT_EQ(call("get_ptt_binding"), R"({"kind":"key","code":17})");
  EXPECT_TRUE(state.held.held());
  EXPECT_THAT(drain(state), ElementsAre(kPressT));
}

TEST_F(PttCommandsTest, DisablingWhileHeldReleasesOnceAndGatesOnlyPresses) {
  input(keyDown(17));
  EXPECT_EQ(call("set_ptt_enabled", {{"enabled", false}}), "null");
  // The first disable already ended the hold, so the repeat finds nothing to release.
  EXPECT_EQ(call("set_ptt_enabled", {{"enabled", false}}), "null");
  input(keyUp(17));  // the physical release: already sent
  // This press is refused while disabled and is not remembered as held, which is why the release
  // after enabling is silent too. Only the last press goes out.
  input(keyDown(17));
  EXPECT_EQ(call("set_ptt_enabled", {{"enabled", true}}), "null");
  input(keyUp(17));
  input(keyDown(17));
  EXPECT_THAT(drain(state), ElementsAre(kPressT, kReleaseT, kPressT));
}

TEST_F(PttCommandsTest, TheCaptureBracketReleasesFirstAndEndsIdle) {
  // Holding the bound key first shows that entering capture queues its release ahead of any
  // capture message.
  input(keyDown(17));
  EXPECT_EQ(call("set_ptt_capture_mode", {{"enabled", true}}), "null");
  input(keyDown(0));
  EXPECT_EQ(setBinding({{"kind", "key"}, {"code", 0}}), R"({"kind":"key","code":0})");
  EXPECT_EQ(call("set_ptt_capture_mode", {{"enabled", false}}), "null");
  // Key 0 is still down from the capture: it gives nothing until pressed again.
  input(keyUp(0));
  input(keyDown(0));
  EXPECT_THAT(drain(state),
              ElementsAre(kPressT, kReleaseT, R"(ptt://capture {"kind":"key","code":0})",
                          R"(ptt://press {"kind":"key","code":0})"));
  // The latch for captured keys must be empty at the end, or a later capture could start with key
  // 0 still counted as down.
  EXPECT_EQ(state.capture_latch, 0u);
}

TEST_F(PttCommandsTest, LeavingCaptureForgetsAPressWithoutARelease) {
  EXPECT_EQ(call("set_ptt_capture_mode", {{"enabled", true}}), "null");
  EXPECT_EQ(call("set_ptt_capture_mode", {{"enabled", false}}), "null");
  EXPECT_THAT(drain(state), IsEmpty());
  // A press that slipped in between the handler's steps is dropped without a release.
  state.held.down(PressSource::Tap, 0);
  // Capture is already off here, so turning it off again still clears the hold. Unlike disabling,
  // it does so silently.
  EXPECT_EQ(call("set_ptt_capture_mode", {{"enabled", false}}), "null");
  EXPECT_FALSE(state.held.held());
  EXPECT_THAT(drain(state), IsEmpty());
}

TEST(PttCommands, TheBindingIsTheDefaultAfterStartAndNullBefore) {
  PttState state;
  CommandTable table;
  register_ptt_commands(table, state);
  auto get = [&] { return table.dispatch("get_ptt_binding", Json::object())->value().dump(); };
  EXPECT_EQ(get(), "null");
  // The spawner reports success without running the body, so the service sets its default binding
  // while the test stays on one thread and has nothing to stop or join.
  ThreadSpawner noThreads{
      .start = [](const std::string&, std::function<void()>) { return Result<void>{}; }};
  start_ptt_service(state, {.spawner = noThreads});
  EXPECT_EQ(get(), R"({"kind":"key","code":17})");
  EXPECT_EQ(table.dispatch("get_toggle_key_label", Json::object())->value().dump(), "\"RSHIFT\"");
  EXPECT_EQ(table.dispatch("get_ptt_catalog", Json::object())->value(),
            ptt_catalog_to_json(ptt_catalog()));
}

}  // namespace
}  // namespace kestrel::shell
