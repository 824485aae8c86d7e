// The panel's shell bridge: every wrapper with the shell present, failing and absent; the
// binding labels; the event subscriptions and their lifetime.
#include "panel/ui/shell_bridge/shell_bridge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "support/fakes/manual_time.h"

namespace kestrel::panel {
namespace {

using shell::Unlisten;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A shell that answers every command from a script, later on the panel's loop.
class ScriptedShell : public shell::CommandChannel {
 public:
  // Keeps a reference, so the timers must outlive this object.
  explicit ScriptedShell(Timers& timers) : timers_(timers) {}

  // Picks the answer in a fixed order: failWith beats a scripted answer, and a command with
  // neither fails as not found. The completion never runs inside this call, which is what lets the
  // tests check that wrappers complete later.
  void invoke(const std::string& command, const Json& args, Completion<Json> done) override {
    // Recorded before the outcome is chosen, so failed commands appear in the list too.
    calls.push_back(command + " " + args.dump());
    Result<Json> answer = fail("Command " + command + " not found");
    if (!failWith.empty()) {
      answer = fail(failWith);
    } else if (auto it = answers.find(command); it != answers.end()) {
      answer = it->second;
    }
    // The answer is captured by value; changing failWith or answers afterwards does not affect a
    // reply already queued.
    timers_.setTimeout(0, [done, answer] { done(answer); });
  }

  // The listener is registered when the timer runs, not during this call. That leaves a gap in
  // which the subscriber can go away, which the mounted subscription tests rely on.
  void listen(const std::string& event, shell::EventHandler handler,
              Completion<Unlisten> done) override {
    // A refused event completes with a failure and registers nothing, so listenerCount is
    // unaffected.
    if (refuse.count(event)) {
      timers_.setTimeout(0, [done] { done(fail("listen refused")); });
      return;
    }
    // A fresh id for each subscription lets an Unlisten remove its own entry even when several
    // handlers listen to the same event.
    const int id = nextId_++;
    timers_.setTimeout(0, [this, event, id, handler, done] {
      listeners_[id] = {event, handler};
      // Erasing an id that is already gone does nothing, so a double release would not show here;
      // a test that cares has to count releases itself.
      done(Unlisten([this, id] { listeners_.erase(id); }));
    });
  }

  // Calls the handlers registered for exactly this event, each with a null payload. An event
  // nobody listens to is silently dropped.
  void fire(const std::string& event) {
    for (auto [id, listener] : listeners_) {
      if (listener.first == event) listener.second(nullptr);
    }
  }
  size_t listenerCount() const { return listeners_.size(); }

  // Keyed by command name; a test overwrites an entry to change one reply.
  std::map<std::string, Json> answers;
  std::string failWith;  // when set, every command fails with it
  // Names of events whose subscription is to fail.
  std::set<std::string> refuse;
  std::vector<std::string> calls;

 private:
  Timers& timers_;
  std::map<int, std::pair<std::string, shell::EventHandler>> listeners_;
  int nextId_ = 1;
};

// Starts with the shell present and answering. Tests change the members before calling the bridge,
// whose callbacks read them at the time of the call.
struct ShellBridgeTest : ::testing::Test {
  ShellBridgeTest() {
    // The binding and the one-entry catalog differ from the bridge's own fallbacks, no binding and
    // seven entries, so a result shows which source it came from.
    shell.answers = {{"quit_app", nullptr},
                     {"open_external", nullptr},
                     {"set_hit_rect", nullptr},
                     {"set_ptt_enabled", nullptr},
                     {"set_ptt_capture_mode", nullptr},
                     {"get_ptt_binding", {{"kind", "mouse"}, {"code", 2}}},
                     {"set_ptt_binding", {{"kind", "key"}, {"code", 17}}},
                     {"get_ptt_catalog", Json::parse(R"([{"binding":{"kind":"key","code":17},
                                                          "label":"T"}])")}};
  }

  // Members are built in declaration order, so time, shell and the flags do not exist yet when the
  // bridge is made. Its constructor may therefore only store these pointers and callbacks, not use
  // them.
  ShellBridge bridge{{
      .shell = [this]() -> shell::CommandChannel* { return present ? &shell : nullptr; },
      .timers = &time,
      .openWithPlatform =
          [this](const std::string& url) {
            // Both openers note the attempt before giving their result, so a refused attempt is
            // visible too.
            opened.push_back("platform " + url);
            return platformOpens;
          },
      .openPageWindow =
          [this](const std::string& url) {
            opened.push_back("page " + url);
            return pageOpens;
          },
  }};

  // Runs every wrapper once and returns what each completed with, in call order.
  std::vector<std::string> callEveryWrapper(const std::string& url = "https://cad.example.net") {
    std::vector<std::string> out;
    auto note = [&out](std::string what) { out.push_back(std::move(what)); };
    auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
    bridge.setHitRect(1, 2, 240, 600, [&] { note("hit rect"); });
    bridge.openExternal(url, [&](bool b) { note("open " + flag(b)); });
    bridge.quitApp([&](bool b) { note("quit " + flag(b)); });
    bridge.getPttCatalog([&](std::vector<PttCatalogEntry> c) {
      // Calling front() needs a catalog with at least one entry, which holds because the bridge
      // puts its default list in place of a missing or empty one.
      note("catalog " + std::to_string(c.size()) + " " + c.front().label);
    });
    bridge.getPttBinding([&](std::optional<Binding> b) { note("binding " + bindingLabel(b)); });
    bridge.setPttBinding({BindingKind::Key, 17}, [&](bool b) { note("set binding " + flag(b)); });
    bridge.setPttEnabled(true, [&] { note("enabled"); });
    bridge.setPttCaptureMode(false, [&] { note("capture"); });
    // Checked before the timers run: a completion must come later even when the shell is absent
    // and the result is known at once.
    EXPECT_THAT(out, IsEmpty()) << "a wrapper completed inside its call";
    time.runDue();
    return out;
  }

  panel::testing::ManualTime time;
  // Has to come after time, because its constructor takes the timers.
  ScriptedShell shell{time};
  bool present = true;
  bool platformOpens = true;
  bool pageOpens = false;
  std::vector<std::string> opened;
};

TEST_F(ShellBridgeTest, WithTheShellEachWrapperSendsItsCommandAndGivesTheShellsAnswer) {
  EXPECT_THAT(callEveryWrapper(),
              ElementsAre("hit rect", "open true", "quit true", "catalog 1 T", "binding MOUSE5",
                          "set binding true", "enabled", "capture"));
  // The arguments are compared as text, so their order counts too, and a wrapper without arguments
  // sends an empty object rather than null.
  EXPECT_THAT(shell.calls, ElementsAre(R"(set_hit_rect {"x":1,"y":2,"width":240,"height":600})",
                                       R"(open_external {"url":"https://cad.example.net"})",
                                       "quit_app {}", "get_ptt_catalog {}", "get_ptt_binding {}",
                                       R"(set_ptt_binding {"binding":{"kind":"key","code":17}})",
                                       R"(set_ptt_enabled {"enabled":true})",
                                       R"(set_ptt_capture_mode {"enabled":false})"));
  // The shell opened the address itself, so neither fallback opener was tried.
  EXPECT_THAT(opened, IsEmpty());
}

// Getters fall back to the default catalog and to no binding, commands with a result report false,
// and the others complete as usual.
TEST_F(ShellBridgeTest, WhenTheShellFailsEachWrapperGivesItsFallback) {
  shell.failWith = "boom";
  EXPECT_THAT(callEveryWrapper(),
              ElementsAre("hit rect", "open true", "quit false", "catalog 7 T", "binding NOT SET",
                          "set binding false", "enabled", "capture"));
  // The desktop's opener succeeded, so the page was not asked.
  EXPECT_THAT(opened, ElementsAre("platform https://cad.example.net"));
}

// Here the desktop's opener is skipped although it would succeed; it is a fallback for a shell
// that fails, not for one that is absent.
TEST_F(ShellBridgeTest, WithoutTheShellNothingIsInvokedAndOnlyThePageCanOpen) {
  present = false;
  pageOpens = true;
  EXPECT_THAT(callEveryWrapper(),
              ElementsAre("hit rect", "open true", "quit false", "catalog 7 T", "binding NOT SET",
                          "set binding false", "enabled", "capture"));
  EXPECT_THAT(shell.calls, IsEmpty());
  EXPECT_THAT(opened, ElementsAre("page https://cad.example.net"));
  EXPECT_FALSE(bridge.isShellPresent());
}

// The tried list checks the order as well as the result: the page comes second and is asked only
// after the desktop's opener has been refused or passed over.
TEST_F(ShellBridgeTest, OpenExternalTriesTheDesktopThenThePageAndNeverWidensTheSchemes) {
  struct Case {
    std::string url;
    bool platformOpens;
    bool pageOpens;
    bool result;
    std::vector<std::string> tried;
  };
  const std::string web = "https://cad.example.net/radio/pair?code=AB12";
  for (const Case& c : {
           Case{web, true, false, true, {"platform " + web}},
           Case{web, false, true, true, {"platform " + web, "page " + web}},
           Case{web, false, false, false, {"platform " + web, "page " + web}},
           // Refused by the shell: the desktop's opener must not open it either.
           Case{"file:///etc/passwd", true, false, false, {"page file:///etc/passwd"}},
       }) {
    // The fixture lives through the whole loop, so attempts from the previous case must be
    // cleared.
    opened.clear();
    // The shell gives the same refusal in each case, so it is the url and not the error text that
    // decides whether the desktop's opener is tried.
    shell.failWith = "refusing to open a non-http(s) url";
    platformOpens = c.platformOpens;
    pageOpens = c.pageOpens;
    // Starts empty so that a completion that never came is not mistaken for false.
    std::optional<bool> result;
    bridge.openExternal(c.url, [&](bool b) { result = b; });
    time.runDue();
    EXPECT_EQ(result, c.result) << c.url;
    EXPECT_EQ(opened, c.tried) << c.url;
  }
}

TEST_F(ShellBridgeTest, AnEmptyOrUnreadableShellCatalogCountsAsNone) {
  // An empty list, an entry without its binding and a value that is not a list: each one makes the
  // bridge use its whole default catalog.
  for (const Json& answer : {Json::array(), Json::parse(R"([{"label":"T"}])"), Json("T")}) {
    shell.answers["get_ptt_catalog"] = answer;
    std::vector<PttCatalogEntry> catalog;
    bridge.getPttCatalog([&](std::vector<PttCatalogEntry> c) { catalog = std::move(c); });
    time.runDue();
    // Fatal, since the next line reads entry 6.
    ASSERT_EQ(catalog.size(), DEFAULT_PTT_CATALOG.size()) << answer.dump();
    EXPECT_EQ(catalog[6].label, "\\");
  }
}

TEST_F(ShellBridgeTest, ThePresenceOfTheShellIsAskedAtEveryCall) {
  EXPECT_TRUE(bridge.isShellPresent());
  present = false;
  // With the shell absent this sends nothing, and the later call sends one command, so an answer
  // remembered from either moment would give the wrong count. The empty completion must be
  // accepted in both states.
  bridge.quitApp({});
  present = true;
  bridge.quitApp({});
  time.runDue();
  EXPECT_THAT(shell.calls, ElementsAre("quit_app {}"));
}

// A mouse button shows its code plus three, so 1 is MOUSE4. A key outside the catalog shows its
// code in hex: 112 is 7 * 16 and reads 0x70. Key code 0 is a real code and gets a label, unlike a
// missing code.
TEST(BindingLabel, NamesBindingsFromTheCatalogOrByTheirCode) {
  struct Case {
    std::optional<Binding> binding;
    std::string label;
  };
  for (const Case& c : {
           Case{std::nullopt, "NOT SET"},
           Case{Binding{BindingKind::Key, 84}, "T"},
           Case{Binding{BindingKind::Key, 220}, "\\"},
           Case{Binding{BindingKind::Mouse, 1}, "MOUSE4"},
           Case{Binding{BindingKind::Mouse, 3}, "MOUSE6"},
           Case{Binding{BindingKind::Key, 112}, "KEY 0x70"},
           Case{Binding{BindingKind::Key, 0}, "KEY 0x0"},
           Case{Binding{BindingKind::Key, 17}, "KEY 0x11"},  // the shell's T, not in this list
           Case{Binding{BindingKind::Key, std::nullopt}, "NOT SET"},
       }) {
    EXPECT_EQ(bindingLabel(c.binding), c.label);
  }
  // Two entries for one code: the first match gives the label.
  const std::vector<PttCatalogEntry> shellCatalog = {{{BindingKind::Key, 17}, "T"},
                                                     {{BindingKind::Key, 17}, "second"}};
  EXPECT_EQ(bindingLabel(Binding{BindingKind::Key, 17}, shellCatalog), "T");
}

// Two missing bindings are equal, and otherwise both kind and code have to match; key 1 and mouse
// 1 share a code and still differ.
TEST(BindingsEqual, NoneEqualsOnlyNoneAndKindsMustMatch) {
  const Binding key1{BindingKind::Key, 1};
  EXPECT_TRUE(bindingsEqual(std::nullopt, std::nullopt));
  EXPECT_FALSE(bindingsEqual(std::nullopt, key1));
  EXPECT_FALSE(bindingsEqual(key1, std::nullopt));
  EXPECT_FALSE(bindingsEqual(key1, Binding{BindingKind::Mouse, 1}));
  EXPECT_FALSE(bindingsEqual(key1, Binding{BindingKind::Key, 2}));
  EXPECT_TRUE(bindingsEqual(key1, Binding{BindingKind::Key, 1}));
}

TEST_F(ShellBridgeTest, ListenPttCallsItsHandlersUntilItsOneReleaseEndsBoth) {
  int presses = 0;
  int releases = 0;
  Release release;
  // Two events are subscribed but a single release is handed over, and it arrives only once the
  // timers have run.
  bridge.listenPtt([&] { ++presses; }, [&] { ++releases; }, [&](Release r) { release = r; });
  time.runDue();
  shell.fire("ptt://press");
  shell.fire("ptt://release");
  // An event of the same family that was not subscribed must leave both counters alone.
  shell.fire("ptt://capture");
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(releases, 1);
  release();
  EXPECT_EQ(shell.listenerCount(), 0u);
}

TEST_F(ShellBridgeTest, AFailedSubscriptionCompletesWithAReleaseThatDoesNothing) {
  // Refusing the second half leaves listenPtt with one success and one failure, the case in which
  // a listener could be left behind.
  shell.refuse = {"ptt://release", "overlay://toggle"};
  Release ptt;
  Release toggle;
  bridge.listenPtt([] {}, [] {}, [&](Release r) { ptt = r; });
  bridge.listenToggle([] {}, [&](Release r) { toggle = r; });
  time.runDue();
  // The press half that did subscribe is ended, so nothing is left listening.
  EXPECT_EQ(shell.listenerCount(), 0u);
  // The release must be callable even after a failure, so that an owner can call it without
  // checking.
  ASSERT_TRUE(ptt && toggle);
  ptt();
  toggle();

  // The same promise holds when there is no shell to subscribe to.
  present = false;
  Release absent;
  bridge.listenToggle([] {}, [&](Release r) { absent = r; });
  time.runDue();
  ASSERT_TRUE(absent);
  absent();
}

TEST_F(ShellBridgeTest, ASubscriptionWhoseReleaseArrivesAfterItsOwnerHasGoneIsEndedAtOnce) {
  int toggles = 0;
  {
    // The bridge is handed arrived as its completion, so the release goes to the subscription and
    // not to the test. The shell has only queued its answer when the block ends.
    MountedSubscription owner = subscribeWhileMounted(
        [&](auto arrived) { bridge.listenToggle([&] { ++toggles; }, arrived); });
  }  // the owner goes before the shell has answered
  // The listener is registered only now, after its owner has gone; arrived then has to call the
  // release at once, or the listener would stay for good.
  time.runDue();
  EXPECT_EQ(shell.listenerCount(), 0u);
  shell.fire("overlay://toggle");
  EXPECT_EQ(toggles, 0);
}

TEST_F(ShellBridgeTest, AMountedSubscriptionLivesUntilItsOwnerGoesAndIsReleasedOnce) {
  int toggles = 0;
  int releases = 0;
  MountedSubscription owner = subscribeWhileMounted([&](auto arrived) {
    // Wraps the bridge's release in one that counts, because the shell alone would not show a
    // second call.
    bridge.listenToggle([&] { ++toggles; },
                        [&, arrived](Release r) {
                          arrived([r, &releases] {
                            ++releases;
                            r();
                          });
                        });
  });
  // Lets the release arrive before the move, so that there is something to hand over.
  time.runDue();
  shell.fire("overlay://toggle");
  // The duty to release moves along with the object, so the old owner must not end the
  // subscription, and the new one must end it once however often unmount is called.
  MountedSubscription moved = std::move(owner);
  owner.unmount();  // moved from: owns nothing
  EXPECT_EQ(releases, 0);
  moved.unmount();
  moved.unmount();
  shell.fire("overlay://toggle");
  EXPECT_EQ(toggles, 1);
  EXPECT_EQ(releases, 1);
}

}  // namespace
}  // namespace kestrel::panel
