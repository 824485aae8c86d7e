// The X11 event tap under a real X server, driven with xdotool while another client's
// window has the focus: what the panel would receive, and the tap healing after its X
// server went away.
#include "shell/platform/x11/x11_event_tap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <thread>

#include "shell/platform/x11/x11_keymap.h"
#include "shell/ptt/ptt_emitter.h"
#include "shell/ptt/ptt_service.h"
#include "shell/ptt/tap_loop.h"
// Xlib last.
#include "support/desktops/x11_rig.h"

namespace kestrel::shell {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace kestrel::testing;  // NOLINT: the X11 rig

const std::string kPressT = R"(ptt://press {"kind":"key","code":17})";
const std::string kReleaseT = R"(ptt://release {"kind":"key","code":17})";
const std::string kToggle = "overlay://toggle null";

// The tap loop over the real tap on its own thread, as "ptt-tap" runs it.
class RunningTap {
 public:
  explicit RunningTap(
      std::string display = {}, const std::function<void(PttState&)>& setup = [](PttState&) {})
      : tap_(make_x11_event_tap(std::move(display))) {
    publish_ptt_queue(state);
    state.binding = pack_binding(kDefaultBinding);
    state.tap_wait = &wait_;
    setup(state);
    thread_ = std::thread([this] { run_tap_loop(state, *tap_, wait_); });
  }
  ~RunningTap() {
    stop_event_tap(state);
    thread_.join();
  }

  bool installed() {
    return waitUntil([this] { return state.tap_run_loop.load() != nullptr; });
  }

  // Messages as the panel would receive them, until `last` has arrived (or 5 s went by).
  std::vector<std::string> receiveUntil(const std::string& last) {
    waitUntil([&] {
      while (auto message = state.queue.load()->tryReceive()) {
        received_.push_back(ptt_event_name(message->type) + " " +
                            ptt_event_payload(*message).dump());
      }
      return !received_.empty() && received_.back() == last;
    });
    return std::exchange(received_, {});
  }

  PttState state;

 private:
  std::shared_ptr<TapSource> tap_;
  SteadyRetryWait wait_;
  std::thread thread_;
  std::vector<std::string> received_;
};

TEST(X11EventTap, TheBoundKeyKeysOnceWhileAnotherWindowHasTheFocusAndStillGetsIt) {
  PrivateXServer server;
  FocusedWindow game(server.name());
  ASSERT_TRUE(game.ok());
  RunningTap tap(server.name());
  ASSERT_TRUE(tap.installed());
  // The second press of the held key reaches the tap as a second raw press, as a held key
  // does; the A key in between is not the binding.
  ASSERT_TRUE(xdotool("keydown t keydown t key a keyup t", server.name()));
  EXPECT_THAT(tap.receiveUntil(kReleaseT), ElementsAre(kPressT, kReleaseT));
  ASSERT_TRUE(waitUntil([&] { return game.keyPresses().size() >= 2; }));
  EXPECT_THAT(game.keyPresses(), ElementsAre("t", "a"));
  // Held past the server's auto-repeat delay: still one press and one release.
  ASSERT_TRUE(xdotool("keydown t sleep 1 keyup t", server.name()));
  EXPECT_THAT(tap.receiveUntil(kReleaseT), ElementsAre(kPressT, kReleaseT));
}

// The key a desktop shortcut must name is the symbol the server's keymap sends for it.
TEST(X11Keymap, TheSymbolOfAKeyIsReadFromTheServersKeymap) {
  PrivateXServer server;
  ASSERT_TRUE(server.running());
  EXPECT_EQ(x11_keymap_symbol(105, server.name()), "XF86Tools");    // F13
  EXPECT_EQ(x11_keymap_symbol(107, server.name()), "XF86Launch5");  // F14
  EXPECT_EQ(x11_keymap_symbol(80, server.name()), "");              // F19 sends nothing
  EXPECT_EQ(x11_keymap_symbol(17, server.name()), "t");
  EXPECT_EQ(x11_keymap_symbol(17, ":9999"), std::nullopt);  // no server there
}

struct Case {
  std::string name;
  std::function<void(PttState&)> setup;
  std::string input;  // xdotool arguments; each case ends with Right Shift as a marker
  std::vector<std::string> received;
};

TEST(X11EventTap, InputGivesTheseEvents) {
  const auto none = [](PttState&) {};
  const std::vector<Case> cases = {
      {"side button 8 with the mouse binding; the middle and the other side button are not it",
       [](PttState& s) {
         s.binding = pack_binding(Binding{BindingKind::Mouse, 1});
       },
       "click 2 click 9 click 8 key Shift_R",
       {R"(ptt://press {"kind":"mouse","code":1})", R"(ptt://release {"kind":"mouse","code":1})",
        kToggle}},
      {"Right Shift toggles once while other modifiers change, and again on the next press",
       none,
       "keydown Shift_R key Control_L key Shift_L keyup Shift_R key Shift_R",
       {kToggle, kToggle}},
      {"a modifier's own key code never keys the radio",
       [](PttState& s) {
         s.binding = pack_binding(Binding{BindingKind::Key, 56});
       },
       "key Shift_L key Shift_R",
       {kToggle}},
      {"capture mode reports A then B, and no toggle",
       [](PttState& s) { s.capture_mode = true; },
       "keydown a keydown a keyup a key Shift_R key b",
       {R"(ptt://capture {"kind":"key","code":0})", R"(ptt://capture {"kind":"key","code":11})"}},
      {"PTT switched off: the bound key gives nothing",
       [](PttState& s) { s.enabled = false; },
       "key t key Shift_R",
       {kToggle}},
      {"keys by position: backslash, grave and keypad 2",
       [](PttState& s) { s.capture_mode = true; },
       "key backslash key grave key KP_Down key b",
       {R"(ptt://capture {"kind":"key","code":42})", R"(ptt://capture {"kind":"key","code":50})",
        R"(ptt://capture {"kind":"key","code":84})", R"(ptt://capture {"kind":"key","code":11})"}},
  };
  PrivateXServer server;
  for (const Case& c : cases) {
    RunningTap tap(server.name(), c.setup);
    ASSERT_TRUE(tap.installed()) << c.name;
    ASSERT_TRUE(xdotool(c.input, server.name())) << c.name;
    EXPECT_EQ(tap.receiveUntil(c.received.back()), c.received) << c.name;
  }
}

TEST(X11EventTap, ALostXServerReleasesTheHeldKeyAndATapComesBackWithTheServer) {
  PrivateXServer server;
  ASSERT_TRUE(server.running());
  ::testing::internal::CaptureStderr();
  {
    RunningTap tap(server.name());
    ASSERT_TRUE(tap.installed());
    ASSERT_TRUE(xdotool("keydown t", server.name()));
    EXPECT_THAT(tap.receiveUntil(kPressT), ElementsAre(kPressT));

    server.stop();
    EXPECT_THAT(tap.receiveUntil(kReleaseT), ElementsAre(kReleaseT));
    ASSERT_TRUE(waitUntil([&] { return tap.state.tap_run_loop.load() == nullptr; }));

    // The server returns; within the next 5 s attempt a new tap listens on it.
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(waitUntil([&] { return tap.state.tap_run_loop.load() != nullptr; },
                          std::chrono::seconds(15)));
    ASSERT_TRUE(xdotool("key t", server.name()));
    EXPECT_THAT(tap.receiveUntil(kReleaseT), ElementsAre(kPressT, kReleaseT));
  }
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(log,
            "[ptt] event tap installed; global push-to-talk is live\n"
            "[ptt] event tap was disabled (the display connection was lost); reinstalling\n"
            "[ptt] event tap installed; global push-to-talk is live\n");
}

TEST(X11EventTap, WithoutAnXServerTheLoopSaysWhatIsMissingAndUnderWaylandWhatItCannotHear) {
  PttState state;
  publish_ptt_queue(state);
  auto tap = make_x11_event_tap(":9999", /*waylandSession=*/true);  // no server there
  struct StopAtFirstWait : TapRetryWait {
    explicit StopAtFirstWait(PttState& s) : state(s) {}
    void sleepFor(std::chrono::milliseconds) override { stop_event_tap(state); }
    void wake() override {}
    PttState& state;
  } wait(state);
  ::testing::internal::CaptureStderr();
  run_tap_loop(state, *tap, wait);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(log,
            "[ptt] this is a Wayland session: global push-to-talk hears only keys and buttons "
            "that go to X11 applications\n"
            "[ptt] No X server with the XInput2 extension could be reached. Global push-to-talk "
            "is OFF until one can; the on-screen PTT bar still works.\n");
}

}  // namespace
}  // namespace kestrel::shell
