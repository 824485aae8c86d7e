/*
 * Drives the controller against fakes of the shell, link, pairing, capture and player, on a clock
 * moved by hand. Events go in through the handlers the fakes were given, or as shell events;
 * results are read from the view and from one log that the link, pairing, cues, capture and player
 * share, so the order between them can be checked. The controller leaves part of its reaction to a
 * link event for a later turn of its timers, which is why runDue() follows so many events: a check
 * made before it sees only what the event did at once.
 */
#include "panel/ui/controller/radio_controller.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fakes/fake_command_channel.h"
#include "support/fakes/fake_radio_ports.h"
#include "support/fakes/manual_time.h"

namespace kestrel::panel {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using testing::FakeCapture;
using testing::FakeLink;
using testing::FakePairing;
using testing::FakePlayer;
using ::testing::IsEmpty;
using ::testing::Not;

// Its frequency, 460500, is also the first preset, which the controller tunes by itself on an
// untuned link; tuned() with this default stands for the server's confirmation of that tune.
const TunedChannel kPh1{"460.500", 460500, "PH1 COMM", false, false};

// The controller with every port replaced, its shell behind a fake command channel.
struct Radio {
  // No token gives an unpaired unit. With startNow false the test can set the shell's answers
  // first, since start() is what asks for them.
  explicit Radio(std::optional<std::string> token = "tok-1", bool startNow = true) {
    tokens.token = std::move(token);
    controller = std::make_unique<RadioController>(RadioControllerOptions{
        .timers = &time,
        .clock = &time,
        .bridge = &bridge,
        .cues = &cues,
        .tokens = &tokens,
        .createLink =
            [this](const std::string& url, RadioLinkEvents events) {
              auto link = std::make_unique<FakeLink>(log, url, std::move(events));
              // The controller owns the fake; the pointer kept here is only for looking at it and
              // holds as long as the controller keeps the object. The same goes for pairings,
              // capture and player.
              links.push_back(link.get());
              return link;
            },
        .createPairing =
            [this](PairingCodeHandler onCode) {
              auto session = std::make_unique<FakePairing>(log, std::move(onCode));
              pairings.push_back(session.get());
              return session;
            },
        .createCapture =
            [this](FrameSink sink) {
              auto c = std::make_unique<FakeCapture>(log, std::move(sink));
              capture = c.get();
              return c;
            },
        .createPlayer =
            [this] {
              auto p = std::make_unique<FakePlayer>(log);
              player = p.get();
              return p;
            },
        .fetchProfile =
            [this](const std::optional<std::string>& token, Completion<ProfileReply> done) {
              // The request is only noted and its callback kept, so the profile stays unanswered
              // until a test calls profileDone; "(none)" marks a request made without a token.
              profileTokens.push_back(token.value_or("(none)"));
              profileDone = std::move(done);
            },
        .checkForUpdate = [this](UpdateCompletion done) { updateDone = std::move(done); },
        .installPendingUpdate = [this] { log.push_back("install update"); },
        .socketUrl = [](const std::string& token) { return "ws://cad/radio/ws?token=" + token; },
    });
    if (startNow) start();
  }

  void start() {
    controller->start();
    time.runDue();
  }

  // The capture's start answers; a live microphone unless told otherwise.
  void micStarts(bool supported = true) {
    // "supported" says whether capture can run at all. Whether a microphone is delivering is a
    // separate matter, the fake's isLive, which some tests set to false.
    capture->started(CaptureStatus{.supported = supported});
    time.runDue();
  }

  // The newest link. There must be one: an unpaired radio has none, and back() on an empty vector
  // is undefined.
  FakeLink& link() { return *links.back(); }
  RadioLinkEvents& events() { return link().events; }

  void linkOpens() {
    events().onConnectionChange(ConnectionState::open);
    time.runDue();
  }
  void tuned(const TunedChannel& channel = kPh1) {
    events().onTuned(channel);
    time.runDue();
  }
  // Paired, linked, tuned to PH1 with a live microphone; the log starts empty.
  void ready() {
    micStarts();
    linkOpens();
    tuned();
    log.clear();
  }

  void press() {
    controller->onPttToggle();
    time.runDue();
  }

  std::string_view kind() const { return screenKind(controller->view().screen); }
  const ScreenState& screen() const { return controller->view().screen; }

  // Searches everything the channel has recorded, start included, so a test interested in a later
  // call must clear the list first.
  bool invoked(const std::string& command, const shell::Json& args) const {
    for (const auto& i : channel.invocations) {
      if (i.command == command && i.args == args) return true;
    }
    return false;
  }

  testing::Log log;
  panel::testing::ManualTime time;
  testing::FakeCommandChannel channel{time};
  ShellBridge bridge{{.shell = [this] { return &channel; }, .timers = &time}};
  testing::FakeCues cues{log};
  testing::FakeTokens tokens;
  std::vector<FakeLink*> links;
  std::vector<FakePairing*> pairings;
  FakeCapture* capture = nullptr;
  FakePlayer* player = nullptr;
  std::vector<std::string> profileTokens;
  Completion<ProfileReply> profileDone;
  UpdateCompletion updateDone;
  // Declared last so that it is destroyed first: it was given pointers to the clock, bridge, cues
  // and tokens above, and its fakes were built on the log.
  std::unique_ptr<RadioController> controller;
};

TEST(RadioControllerStart, WithAStoredTokenConnectsAndShowsLinking) {
  Radio radio;
  EXPECT_EQ(radio.kind(), "linking");
  EXPECT_EQ(std::get<LinkingScreen>(radio.screen()).phase, "connecting");
  ASSERT_EQ(radio.links.size(), 1u);
  EXPECT_EQ(radio.link().url, "ws://cad/radio/ws?token=tok-1");
  EXPECT_THAT(radio.log, Contains("link.connect"));
  EXPECT_THAT(radio.pairings, IsEmpty());
  EXPECT_EQ(radio.player->volume, 0.8);
  EXPECT_TRUE(radio.invoked("set_ptt_enabled", {{"enabled", true}}));
  EXPECT_THAT(radio.channel.commands(), Contains("get_ptt_binding"));
  EXPECT_THAT(radio.profileTokens, ElementsAre("tok-1"));
}

TEST(RadioControllerStart, WithoutATokenPairsAndOpensEachApprovalAddressOnce) {
  Radio radio(std::nullopt);
  EXPECT_EQ(radio.kind(), "pairing");
  EXPECT_FALSE(std::get<PairingScreen>(radio.screen()).requested);
  ASSERT_EQ(radio.pairings.size(), 1u);
  EXPECT_THAT(radio.links, IsEmpty());

  radio.pairings[0]->onCode("K7Q-4PX", "https://cad/radio/pair?code=K7Q-4PX");
  // The same code reported again must not open its page again; a second page would show in the
  // ElementsAre check below.
  radio.pairings[0]->onCode("K7Q-4PX", "https://cad/radio/pair?code=K7Q-4PX");
  radio.time.runDue();
  EXPECT_EQ(std::get<PairingScreen>(radio.screen()).code, "K7Q-4PX");

  // The first gesture restarts pairing once with a fresh session; the shown code stays
  // until the new session reports its own.
  radio.controller->onUserGesture();
  // Only the first gesture restarts: the two calls leave two sessions in all, not three.
  radio.controller->onUserGesture();
  radio.time.runDue();
  ASSERT_EQ(radio.pairings.size(), 2u);
  EXPECT_THAT(radio.log, Contains("pairing.cancel"));
  EXPECT_EQ(std::get<PairingScreen>(radio.screen()), (PairingScreen{"K7Q-4PX", true}));
  radio.pairings[1]->onCode("M2D-8WT", "https://cad/radio/pair?code=M2D-8WT");

  auto opened = [&] {
    std::vector<std::string> urls;
    for (const auto& i : radio.channel.invocations) {
      if (i.command == "open_external") urls.push_back(i.args["url"]);
    }
    return urls;
  };
  EXPECT_THAT(opened(), ElementsAre("https://cad/radio/pair?code=K7Q-4PX",
                                    "https://cad/radio/pair?code=M2D-8WT"));
  EXPECT_THAT(radio.log, Contains("cues.unlock"));

  // The token ends pairing, opens the link and asks the server who the unit is.
  radio.pairings[1]->done(std::string("tok-new"));
  radio.time.runDue();
  ASSERT_EQ(radio.links.size(), 1u);
  EXPECT_EQ(radio.link().url, "ws://cad/radio/ws?token=tok-new");
  EXPECT_EQ(radio.kind(), "linking");
  EXPECT_THAT(radio.profileTokens, ElementsAre("(none)", "tok-new"));
}

std::string pairUrl(const std::string& code) {
  return "https://cad/radio/pair?code=" + code;
}

std::vector<std::string> openedPages(const Radio& radio) {
  std::vector<std::string> urls;
  for (const auto& i : radio.channel.invocations) {
    if (i.command == "open_external") urls.push_back(i.args["url"]);
  }
  return urls;
}

// Each new code gets its page, but on the radio's own account no more than one a minute: a
// code that expires normally (300 s) opens the next one's page at once, while a server whose
// codes keep dying opens one page a minute, always for the code shown at that moment.
TEST(RadioControllerPairingPages, EachNewCodeOpensItsPageAtMostOnceAMinute) {
  Radio radio(std::nullopt);
  auto code = [&](const std::string& c) {
    radio.pairings[0]->onCode(c, pairUrl(c));
    radio.time.runDue();
  };
  code("AAA-111");
  radio.time.advance(300000);
  code("BBB-222");  // the first expired: its successor's page at once
  EXPECT_THAT(openedPages(radio), ElementsAre(pairUrl("AAA-111"), pairUrl("BBB-222")));

  // Codes that die at once, every 2 s for five minutes.
  for (int i = 0; i < 150; ++i) {
    radio.time.advance(2000);
    code("D" + std::to_string(i));
  }
  const auto opened = openedPages(radio);
  // The codes run for 150 * 2 s = 300 s, so one page falls due at each of 60, 120, 180, 240 and
  // 300 s after BBB-222's.
  EXPECT_EQ(opened.size(), 2u + 5u);
  // Code Dn arrives 2 * (n + 1) s after BBB-222's page, so D28 arrives at 58 s. The wait runs out
  // while the clock moves on to 60 s, before D29 is reported, and the page is for D28.
  EXPECT_EQ(opened[2], pairUrl("D28"));  // 60 s after BBB-222's page: the code shown then
  EXPECT_EQ(std::get<PairingScreen>(radio.screen()).code, "D149");

  // Paired: the page waiting for the next minute never opens.
  radio.pairings[0]->done(std::string("tok"));
  // D149 was reported just after the fifth page opened and is the one waiting. Two minutes would
  // be ample for its page to open if pairing had not ended the wait.
  radio.time.advance(120000);
  EXPECT_EQ(openedPages(radio).size(), 7u);
}

// The screen's click (documented in the README) opens the shown code's page at once, one page
// per click, within the minute too; with no code shown, or once paired, it opens nothing.
TEST(RadioControllerPairingPages, AClickOnTheScreenOpensTheShownCodesPage) {
  Radio radio(std::nullopt);
  radio.controller->onScreenClick();  // no code yet: nothing to open
  radio.pairings[0]->onCode("AAA-111", pairUrl("AAA-111"));
  radio.time.advance(1000);
  radio.pairings[0]->onCode("BBB-222", pairUrl("BBB-222"));
  radio.time.runDue();
  // BBB-222 came 1 s after the first page and is still waiting for its minute; each click opens it
  // without that wait.
  radio.controller->onScreenClick();
  radio.controller->onScreenClick();
  EXPECT_THAT(openedPages(radio),
              ElementsAre(pairUrl("AAA-111"), pairUrl("BBB-222"), pairUrl("BBB-222")));
  radio.time.advance(APPROVAL_PAGE_INTERVAL_MS);  // the click took the place of the wait
  EXPECT_EQ(openedPages(radio).size(), 3u);

  radio.pairings[0]->done(std::string("tok"));
  radio.time.runDue();
  radio.controller->onScreenClick();
  EXPECT_EQ(openedPages(radio).size(), 3u);
}

// The first gesture restarts pairing. When it is a click on the screen, the press restarts and
// the release clicks: one page, the new code's; never the cancelled code's, which the server
// would approve for nobody. A first gesture elsewhere replaces the dead page the same way.
TEST(RadioControllerPairingPages, AFirstGestureOpensOnePageTheNewCodes) {
  for (const bool onTheScreen : {true, false}) {
    SCOPED_TRACE(onTheScreen ? "click on the screen" : "key press elsewhere");
    Radio radio(std::nullopt);
    radio.pairings[0]->onCode("OLD-111", pairUrl("OLD-111"));
    radio.time.advance(3000);
    radio.controller->onUserGesture();  // the press
    radio.time.runDue();
    ASSERT_EQ(radio.pairings.size(), 2u);
    // The new session has no code yet and the old one is still on the screen, so this click must
    // open nothing rather than the old code's page.
    if (onTheScreen) radio.controller->onScreenClick();  // the release
    EXPECT_THAT(openedPages(radio), ElementsAre(pairUrl("OLD-111")));
    // Only 3 s have passed since OLD-111's page, yet this one opens at once: the restart lifts the
    // one-a-minute wait.
    radio.pairings[1]->onCode("NEW-222", pairUrl("NEW-222"));
    radio.time.runDue();
    EXPECT_THAT(openedPages(radio), ElementsAre(pairUrl("OLD-111"), pairUrl("NEW-222")));
    radio.time.advance(5 * APPROVAL_PAGE_INTERVAL_MS);
    EXPECT_EQ(openedPages(radio).size(), 2u);
  }
}

TEST(RadioControllerStart, AnswersOfACancelledPairingAreIgnored) {
  Radio radio(std::nullopt);
  radio.controller->onUserGesture();
  ASSERT_EQ(radio.pairings.size(), 2u);
  // Looked at before runDue(): the restart happens inside the gesture call, but the cancelled
  // session is still held in this turn and can still report a code.
  ASSERT_TRUE(radio.pairings[0]->cancelled);
  // The first session's code request was on its way and lands in the same turn, before the
  // cancelled session is let go.
  radio.pairings[0]->onCode("OLD-111", "https://cad/radio/pair?code=OLD-111");
  radio.time.runDue();
  EXPECT_EQ(std::get<PairingScreen>(radio.screen()).code, std::nullopt);
  EXPECT_FALSE(radio.invoked("open_external", {{"url", "https://cad/radio/pair?code=OLD-111"}}));

  radio.pairings[1]->onCode("NEW-222", "https://cad/radio/pair?code=NEW-222");
  radio.time.runDue();
  EXPECT_EQ(std::get<PairingScreen>(radio.screen()).code, "NEW-222");
  EXPECT_TRUE(radio.invoked("open_external", {{"url", "https://cad/radio/pair?code=NEW-222"}}));
}

TEST(RadioControllerTuning, AnUntunedOpenLinkTunesTheFirstPresetOnceUnlessAnEntryIsUnderWay) {
  Radio radio;
  radio.micStarts();
  // The link re-sends its remembered frequency right after reporting "open": the first
  // preset must go out after that, not from inside the report.
  radio.events().onConnectionChange(ConnectionState::open);
  EXPECT_THAT(radio.log, Not(Contains("tune 460500")));
  radio.time.runDue();
  EXPECT_EQ(std::count(radio.log.begin(), radio.log.end(), "tune 460500"), 1);
  EXPECT_EQ(std::get<LinkingScreen>(radio.screen()).phase, "tuning");

  radio.log.clear();
  radio.events().onTuneRejected("no such channel");
  radio.time.runDue();
  EXPECT_EQ(radio.kind(), "linking");
  EXPECT_THAT(radio.log, IsEmpty()) << "a rejection is not retried";

  // A digit typed meanwhile holds the auto-tune back; submitting tunes the entry and then,
  // with nothing confirmed yet, the first preset again.
  radio.controller->onEntryChange("4");
  radio.controller->onEntryChange("46");
  radio.controller->onTune("460125");
  radio.time.runDue();
  // Digits in the entry held the auto-tune back. Sending clears the entry, which lets the first
  // preset follow, after the typed frequency and not before it.
  EXPECT_THAT(radio.log, ElementsAre("tune 460125", "tune 460500"));
  EXPECT_EQ(radio.controller->view().presetIndex, 0);
}

TEST(RadioControllerTuning, ARejectedEntryShowsItsReasonWithTheNextEntryUntilATuneLands) {
  Radio radio;
  radio.ready();
  radio.controller->onEntryChange("460125");
  radio.controller->onTune("460125");
  radio.events().onTuneRejected("not authorized");
  radio.time.runDue();
  EXPECT_EQ(radio.kind(), "idle") << "the entry was cleared when it was sent";

  radio.controller->onEntryChange("4");
  EXPECT_EQ(std::get<EntryScreen>(radio.screen()), (EntryScreen{"4", "not authorized"}));
  radio.controller->onEntryChange("");
  // Any confirmed tune clears the stored reason, here PH1 once more and not the frequency that was
  // refused.
  radio.tuned();
  radio.controller->onEntryChange("4");
  EXPECT_EQ(std::get<EntryScreen>(radio.screen()), (EntryScreen{"4", std::nullopt}));
}

TEST(RadioControllerTuning, ATuneToAnotherChannelEndsTheOldChannelsReception) {
  const TunedChannel kPh2{"460.125", 460125, "PH2 TAC", false, false};
  Radio radio;
  radio.ready();
  radio.events().onTxBegin({"DEMO-3", false});
  radio.time.runDue();
  radio.tuned(kPh1);  // the same channel confirmed again, as after a reconnection
  EXPECT_EQ(std::get<RxScreen>(radio.screen()), (RxScreen{kPh1, "DEMO-3", false}));

  radio.tuned(kPh2);
  EXPECT_EQ(radio.kind(), "idle");
  EXPECT_EQ(std::get<IdleScreen>(radio.screen()).tuned, kPh2);
  // One begin and one end: confirming PH1 again left the player running, and the move to PH2 ended
  // it without a tx_end from the server.
  EXPECT_THAT(radio.log, ElementsAre("player.begin", "player.end"));
}

TEST(RadioControllerFloor, APressThatCannotReachTheServerBeepsAndShowsWhyFor1500ms) {
  Radio radio(std::nullopt);
  radio.press();
  EXPECT_THAT(radio.log, Contains("beep"));
  EXPECT_EQ(std::get<BlockedScreen>(radio.screen()).reason, "not_paired");
  radio.time.advance(1000);
  radio.press();  // beeps again, does not lengthen the display
  EXPECT_EQ(std::count(radio.log.begin(), radio.log.end(), "beep"), 2);
  // This makes 1499 ms since the first press. The display ends at 1500 counted from there; counted
  // from the second press it would last until 2500.
  radio.time.advance(499);
  EXPECT_EQ(radio.kind(), "blocked");
  radio.time.advance(1);
  EXPECT_EQ(radio.kind(), "pairing");
  EXPECT_THAT(radio.log, Not(Contains("tx_start")));

  Radio untuned;
  untuned.micStarts();
  untuned.press();
  EXPECT_EQ(std::get<BlockedScreen>(untuned.screen()).reason, "no_link");
  untuned.time.advance(1500);
  untuned.linkOpens();
  untuned.press();
  // The checks go from the outside in: no token gives not_paired, a link not yet open gives
  // no_link, and an open link without a tuned channel gives no_channel.
  EXPECT_EQ(std::get<BlockedScreen>(untuned.screen()).reason, "no_channel");
}

TEST(RadioControllerFloor, RequestGrantTransmitAndRelease) {
  Radio radio;
  radio.ready();
  radio.press();
  EXPECT_THAT(radio.log, ElementsAre("tx_start"));
  EXPECT_TRUE(radio.controller->view().ptt);
  EXPECT_EQ(radio.kind(), "idle") << "on the air only once the server grants";

  radio.events().onTxGranted();
  radio.time.runDue();
  EXPECT_THAT(radio.log, ElementsAre("tx_start", "gate open", "cue transmission"));
  EXPECT_TRUE(radio.controller->view().txActive);

  // Frames from the microphone go out on the link while granted.
  radio.capture->onFrame(0, {});
  radio.capture->onFrame(1, {});
  radio.time.advance(1000);
  EXPECT_DOUBLE_EQ(std::get<TxScreen>(radio.screen()).elapsedSeconds, 1.0);

  radio.press();
  // Letting go shows in ptt at once, while the tx screen stays: the over belongs to the server
  // until its tx_end arrives.
  EXPECT_FALSE(radio.controller->view().ptt);
  EXPECT_EQ(radio.kind(), "tx") << "the server's tx_end ends the transmission";
  radio.events().onTxEnd(nlohmann::json("released"));
  radio.time.runDue();
  EXPECT_EQ(radio.kind(), "idle");
  // The gate closes before tx_stop goes out, so that no audio trails the stop. The player.end
  // comes from the tx_end, which ends the receiving side too, although nothing was being received
  // here.
  EXPECT_THAT(radio.log, ElementsAre("tx_start", "gate open", "cue transmission", "audio 0",
                                     "audio 1", "gate closed", "tx_stop", "player.end"));
}

TEST(RadioControllerFloor, AGrantInTheSameTurnAsATxEndCountsTheTimeOnTheAirAfresh) {
  Radio radio;
  radio.ready();
  radio.press();
  radio.events().onTxGranted();
  radio.time.runDue();
  radio.time.advance(3000);
  ASSERT_DOUBLE_EQ(std::get<TxScreen>(radio.screen()).elapsedSeconds, 3.0);

  // The server ends the transmission and grants the next one before the panel's next turn.
  radio.events().onTxEnd(nlohmann::json("released"));
  radio.events().onTxGranted();
  radio.time.runDue();
  // Both events fall into one turn, so the radio is transmitting before it and after it. The time
  // must restart because of the new grant; watching for a change of state would miss it and show 3
  // s or more.
  EXPECT_DOUBLE_EQ(std::get<TxScreen>(radio.screen()).elapsedSeconds, 0.0);
  // The shown time moves in steps of 200 ms: 199 ms after the grant still reads 0.0, and one more
  // gives 0.2.
  radio.time.advance(199);
  EXPECT_DOUBLE_EQ(std::get<TxScreen>(radio.screen()).elapsedSeconds, 0.0);
  radio.time.advance(1);
  EXPECT_DOUBLE_EQ(std::get<TxScreen>(radio.screen()).elapsedSeconds, 0.2);
}

TEST(RadioControllerFloor, ASecondPressBeforeTheAnswerReleasesTheRequest) {
  Radio radio;
  radio.ready();
  radio.press();
  radio.press();
  // No grant had come, so no gate was opened and none is closed; tx_stop alone withdraws the
  // request.
  EXPECT_THAT(radio.log, ElementsAre("tx_start", "tx_stop"));
  EXPECT_FALSE(radio.controller->view().ptt);
}

TEST(RadioControllerFloor, GlobalPttPressesToggleAndReleasesDoNothing) {
  Radio radio;
  radio.ready();
  radio.channel.emit("ptt://press", {{"kind", "key"}, {"code", 17}});
  radio.channel.emit("ptt://release", {{"kind", "key"}, {"code", 17}});
  radio.time.runDue();
  EXPECT_THAT(radio.log, ElementsAre("tx_start"));
  radio.channel.emit("ptt://press", {{"kind", "key"}, {"code", 17}});
  // Read without runDue(): a press from the shell acts within its own event.
  EXPECT_THAT(radio.log, ElementsAre("tx_start", "tx_stop"));
}

// The global key pressed and let go in a talk mode: a press, `heldMs` later its release.
struct TalkCase {
  const char* mode;
  double heldMs;
  bool onAirAfterRelease;  // still transmitting once any tail has run out
};

class RadioControllerTalkMode : public ::testing::TestWithParam<TalkCase> {};

TEST_P(RadioControllerTalkMode, ThePressAndItsReleaseKeyAsTheModeSays) {
  const TalkCase c = GetParam();
  Radio radio;
  radio.ready();
  radio.channel.emit("ptt://talk-mode", c.mode);
  radio.channel.emit("ptt://press", {{"kind", "key"}, {"code", 17}});
  radio.events().onTxGranted();
  radio.time.runDue();
  radio.time.advance(c.heldMs);
  radio.channel.emit("ptt://release", {{"kind", "key"}, {"code", 17}});
  // A release may leave the over running for a tail of TAIL_MS, so only after that does the log
  // tell whether the release ended it.
  radio.time.advance(TAIL_MS);
  if (c.onAirAfterRelease) {
    EXPECT_THAT(radio.log, Not(Contains("tx_stop")));
    EXPECT_TRUE(radio.controller->view().ptt);
  } else {
    EXPECT_THAT(radio.log,
                ElementsAre("tx_start", "gate open", "cue transmission", "gate closed", "tx_stop"));
  }
}

// The rows for tap-or-hold sit on both sides of the limit: held 399 ms it is still a tap, which
// latches the over, and held 400 ms it is a hold, which the release ends. The other two modes give
// the same result for either length.
INSTANTIATE_TEST_SUITE_P(
    ModeAndPressLength, RadioControllerTalkMode,
    ::testing::Values(TalkCase{"toggle", 100, true}, TalkCase{"toggle", 1000, true},
                      TalkCase{"hold", 100, false}, TalkCase{"hold", 1000, false},
                      TalkCase{"tap-or-hold", 100, true}, TalkCase{"tap-or-hold", 399, true},
                      TalkCase{"tap-or-hold", 400, false}, TalkCase{"tap-or-hold", 1000, false}));

TEST(RadioControllerTalkModes, TheModeComesFromTheShellAtStartAndUnknownNamesChangeNothing) {
  Radio radio("tok-1", false);
  radio.channel.results["get_talk_mode"] = "hold";
  radio.start();
  radio.ready();
  // The mode must stay at "hold". Had the unknown name switched it to "toggle", the release below
  // would not send tx_stop.
  radio.channel.emit("ptt://talk-mode", "whisper");
  radio.channel.emit("ptt://press", {{"kind", "key"}, {"code", 17}});
  radio.channel.emit("ptt://release", {{"kind", "key"}, {"code", 17}});
  radio.time.advance(TAIL_MS);
  EXPECT_THAT(radio.log, ElementsAre("tx_start", "tx_stop"));
}

TEST(RadioControllerTalkModes, TheTailKeepsTheGateOpenAndARepressWithinItKeepsTheOver) {
  Radio radio;
  radio.ready();
  radio.channel.emit("ptt://talk-mode", "hold");
  radio.channel.emit("ptt://press", {{"kind", "key"}, {"code", 17}});
  radio.events().onTxGranted();
  radio.time.runDue();
  radio.log.clear();

  radio.channel.emit("ptt://release", {{"kind", "key"}, {"code", 17}});
  radio.time.advance(100);
  radio.capture->onFrame(0, {});
  // The release has already set a stop for the end of the tail. This press must call it off, or
  // the next 1000 ms would bring "gate closed" and "tx_stop" with the key down.
  radio.channel.emit("ptt://press", {{"kind", "key"}, {"code", 17}});
  radio.time.advance(1000);
  EXPECT_THAT(radio.log, ElementsAre("audio 0")) << "the same over, no new request";
  EXPECT_EQ(radio.kind(), "tx");

  radio.channel.emit("ptt://release", {{"kind", "key"}, {"code", 17}});
  radio.time.advance(TAIL_MS - 1);
  EXPECT_THAT(radio.log, ElementsAre("audio 0"));
  radio.time.advance(1);
  EXPECT_THAT(radio.log, ElementsAre("audio 0", "gate closed", "tx_stop"));
}

TEST(RadioControllerTalkModes, AQuickTapLatchesAndTheNextPressStopsAtOnce) {
  Radio radio;
  radio.ready();
  radio.channel.emit("ptt://talk-mode", "tap-or-hold");
  radio.channel.emit("ptt://press", {{"kind", "key"}, {"code", 17}});
  radio.time.advance(100);
  radio.channel.emit("ptt://release", {{"kind", "key"}, {"code", 17}});
  radio.time.advance(5000);
  EXPECT_THAT(radio.log, ElementsAre("tx_start"));
  radio.channel.emit("ptt://press", {{"kind", "key"}, {"code", 17}});
  EXPECT_THAT(radio.log, ElementsAre("tx_start", "tx_stop"));
  radio.time.advance(2000);
  // This press has already stopped the over. Its release comes after 2000 ms, long enough to count
  // as a hold, and must still add nothing to the log.
  radio.channel.emit("ptt://release", {{"kind", "key"}, {"code", 17}});
  radio.time.advance(TAIL_MS);
  EXPECT_THAT(radio.log, ElementsAre("tx_start", "tx_stop"));
}

TEST(RadioControllerTalkModes, AReleaseAfterADenialOrTxEndRequestsNothing) {
  for (const char* mode : {"hold", "tap-or-hold"}) {
    Radio radio;
    radio.ready();
    radio.channel.emit("ptt://talk-mode", mode);
    radio.channel.emit("ptt://press", {{"kind", "key"}, {"code", 17}});
    radio.events().onTxDenied("busy");
    // Held past the 400 ms limit, so that in tap-or-hold as well the release is the end of a hold.
    // After the denial there is nothing left for it to stop.
    radio.time.advance(1000);
    radio.channel.emit("ptt://release", {{"kind", "key"}, {"code", 17}});
    radio.time.advance(TAIL_MS);
    EXPECT_THAT(radio.log, ElementsAre("tx_start")) << mode;
    EXPECT_FALSE(radio.controller->view().ptt) << mode;
  }
}

TEST(RadioControllerScreen, TheTalkHintSaysWhenTheBindingIsHeardOnlyOverX11Windows) {
  Radio radio;
  radio.ready();
  // std::get throws when another screen is up, so each call also checks that the radio is idle.
  const auto hintLabel = [&] { return std::get<IdleScreen>(radio.screen()).pttLabel; };
  EXPECT_EQ(hintLabel(), "T");
  radio.channel.emit("ptt://reach", "x11");
  EXPECT_EQ(hintLabel(), "T/X11");
  radio.channel.emit("ptt://reach", "global");
  EXPECT_EQ(hintLabel(), "T");
}

TEST(RadioControllerScreen, TheHintsFollowTheTalkModeTheMomentTheShellAnnouncesIt) {
  Radio radio;
  radio.ready();
  const auto idleMode = [&] { return std::get<IdleScreen>(radio.screen()).talkMode; };
  EXPECT_EQ(idleMode(), TalkMode::Toggle);
  radio.channel.emit("ptt://talk-mode", "hold");
  EXPECT_EQ(idleMode(), TalkMode::Hold);

  radio.channel.emit("ptt://press", {{"kind", "key"}, {"code", 17}});
  radio.events().onTxGranted();
  radio.time.runDue();
  ASSERT_EQ(radio.kind(), "tx");
  EXPECT_EQ(std::get<TxScreen>(radio.screen()).talkMode, TalkMode::Hold);
  // The mode changes in the middle of an over. The hint follows at once and the over goes on, or
  // std::get below would find no TxScreen.
  radio.channel.emit("ptt://talk-mode", "tap-or-hold");
  EXPECT_EQ(std::get<TxScreen>(radio.screen()).talkMode, TalkMode::TapOrHold);
}

TEST(RadioControllerFloor, HidingWhileTransmittingReleasesAndSilencesGlobalPtt) {
  Radio radio;
  radio.ready();
  radio.press();
  radio.events().onTxGranted();
  radio.time.runDue();
  radio.log.clear();

  radio.channel.emit("overlay://toggle");
  radio.time.runDue();
  // Hiding lets go of the floor by itself, with no second press and no tail, and closes the gate
  // before the stop is sent.
  EXPECT_THAT(radio.log, ElementsAre("gate closed", "tx_stop"));
  EXPECT_TRUE(radio.invoked("set_ptt_enabled", {{"enabled", false}}));
  EXPECT_TRUE(radio.controller->view().hidden);

  radio.log.clear();
  radio.press();
  EXPECT_THAT(radio.log, IsEmpty()) << "no request and no beep while hidden";

  // Shown again: the shell's global PTT is switched back on and presses request the floor.
  radio.channel.invocations.clear();
  radio.channel.emit("overlay://toggle");
  radio.time.runDue();
  EXPECT_FALSE(radio.controller->view().hidden);
  // The start had sent this same command, which is why the list was emptied before the radio was
  // shown again; otherwise this check would pass on the old call.
  EXPECT_TRUE(radio.invoked("set_ptt_enabled", {{"enabled", true}}));
  // Hiding dropped ptt, so this press is a new request. Had the flag survived, the same press
  // would toggle it off and send tx_stop.
  radio.channel.emit("ptt://press", {{"kind", "key"}, {"code", 17}});
  EXPECT_THAT(radio.log, ElementsAre("tx_start"));
}

TEST(RadioControllerFloor, EveryTxEndEndsBothDirectionsAndADenialShowsFor1500ms) {
  Radio radio;
  radio.ready();
  // The second field marks the far unit's over as an emergency: it goes to the receive screen and
  // lights the lamp, though this unit has declared none.
  radio.events().onTxBegin({"UNIT 12", true});
  radio.time.runDue();
  EXPECT_EQ(std::get<RxScreen>(radio.screen()), (RxScreen{kPh1, "UNIT 12", true}));
  EXPECT_TRUE(radio.controller->view().emergencyLamp);

  radio.press();
  radio.events().onTxDenied("busy");
  radio.time.runDue();
  EXPECT_EQ(std::get<DeniedScreen>(radio.screen()).reason, "busy");
  EXPECT_FALSE(radio.controller->view().ptt);
  radio.time.advance(1499);
  EXPECT_EQ(radio.kind(), "denied");
  radio.time.advance(1);
  EXPECT_EQ(radio.kind(), "rx");

  radio.events().onTxEnd(nullptr);
  radio.time.runDue();
  EXPECT_EQ(radio.kind(), "idle");
  // One player.begin and one player.end: the press and its denial left the reception running
  // beneath the denied screen, which is why "rx" came back after 1500 ms.
  EXPECT_THAT(radio.log, ElementsAre("player.begin", "tx_start", "player.end"));
}

TEST(RadioControllerLink, ADropClosesTheGateAndTheReopenEndsTheOverItCut) {
  Radio radio;
  radio.ready();
  radio.press();
  radio.events().onTxGranted();
  radio.events().onConnectionChange(ConnectionState::connecting);
  radio.time.runDue();
  EXPECT_FALSE(radio.controller->view().ptt);
  EXPECT_FALSE(radio.capture->gate);
  radio.log.clear();

  // The server ended the over with the old socket and sends no tx_end for it on the new one.
  radio.time.advance(43000);
  radio.linkOpens();
  radio.tuned();
  EXPECT_EQ(radio.kind(), "idle");
  EXPECT_FALSE(radio.controller->view().ptt);
  EXPECT_FALSE(radio.capture->gate);
  EXPECT_THAT(radio.log, IsEmpty()) << "nothing is sent for the cut over";

  // The far unit's over is no longer covered, and the next press is a new request.
  radio.events().onTxBegin({"UNIT 12", false});
  radio.time.runDue();
  EXPECT_EQ(std::get<RxScreen>(radio.screen()).speaker, "UNIT 12");
  radio.events().onTxEnd(nullptr);
  radio.press();
  radio.events().onTxGranted();
  radio.time.advance(TX_TIMER_MS);
  // The time counts from the new grant. Had the cut over been kept, the 43 s of the outage would
  // be in it.
  EXPECT_DOUBLE_EQ(std::get<TxScreen>(radio.screen()).elapsedSeconds, 0.2);
}

TEST(RadioControllerLink, AKeyHeldAcrossADropDoesNotKeyTheRadioAgain) {
  for (const char* mode : {"hold", "tap-or-hold"}) {
    Radio radio;
    radio.ready();
    radio.channel.emit("ptt://talk-mode", mode);
    radio.channel.emit("ptt://press", {{"kind", "key"}, {"code", 17}});
    radio.events().onTxGranted();
    radio.time.advance(1000);
    radio.events().onConnectionChange(ConnectionState::connecting);
    radio.time.runDue();
    radio.linkOpens();
    // The key is still down while the reopened link is up. Being down is not enough to ask for the
    // floor; that takes a new press.
    radio.time.advance(1000);
    radio.channel.emit("ptt://release", {{"kind", "key"}, {"code", 17}});
    radio.time.advance(TAIL_MS);
    // There is no tx_stop: the drop took the over with it, so the release, long after any tap
    // limit, finds nothing to stop on the new socket.
    EXPECT_THAT(radio.log, ElementsAre("tx_start", "gate open", "cue transmission", "gate closed"))
        << mode;
    // The channel from before the drop still stands, as no new confirmation was given here;
    // without one the screen would be "linking".
    EXPECT_EQ(radio.kind(), "idle") << mode;

    radio.channel.emit("ptt://press", {{"kind", "key"}, {"code", 17}});
    EXPECT_EQ(radio.log.back(), "tx_start") << mode << ": a new press asks afresh";
  }
}

TEST(RadioControllerLink, AnOverGrantedOnTheNewSocketIsNotTakenForTheCutOne) {
  Radio radio;
  radio.ready();
  radio.press();
  radio.events().onTxGranted();
  radio.events().onConnectionChange(ConnectionState::connecting);
  radio.time.runDue();

  // Pressed and granted on the reopened link before the controller caught up with the open.
  radio.events().onConnectionChange(ConnectionState::open);
  radio.press();
  radio.events().onTxGranted();
  // This turn handles an open and a grant that came before it could run. The open has to end the
  // over the drop cut, and only that one; ending whatever is on the air by now would close the
  // gate on the new over.
  radio.time.runDue();
  EXPECT_EQ(radio.kind(), "tx");
  EXPECT_TRUE(radio.capture->gate);
  EXPECT_TRUE(radio.controller->view().ptt);
}

TEST(RadioControllerLink, APressDuringADropInAnOversTailIsRefusedAsOffline) {
  Radio radio;
  radio.ready();
  radio.channel.emit("ptt://talk-mode", "hold");
  radio.channel.emit("ptt://press", {{"kind", "key"}, {"code", 17}});
  radio.events().onTxGranted();
  radio.time.runDue();
  radio.channel.emit("ptt://release", {{"kind", "key"}, {"code", 17}});
  radio.events().onConnectionChange(ConnectionState::connecting);
  radio.time.runDue();
  radio.log.clear();

  // The release had begun a tail, in which a press normally carries the over on and sends nothing.
  // The drop must end that tail too, so that this press is judged by the link's state and refused
  // with a beep.
  radio.channel.emit("ptt://press", {{"kind", "key"}, {"code", 17}});
  EXPECT_THAT(radio.log, ElementsAre("beep"));
  EXPECT_EQ(std::get<BlockedScreen>(radio.screen()).reason, "no_link");
}

TEST(RadioControllerLink, ARefusedTokenIsClearedAndTheUnitPairsAgain) {
  Radio radio;
  radio.ready();
  radio.events().onAuthFailure();
  EXPECT_TRUE(radio.tokens.cleared);
  // Read before runDue(), since the controller may free the link afterwards. The event came from
  // the link itself, which therefore has to outlast the call, while the token is cleared at once.
  EXPECT_FALSE(radio.links[0]->closed) << "the link is closed once its event has finished";
  radio.time.runDue();
  EXPECT_EQ(radio.kind(), "pairing");
  EXPECT_EQ(radio.pairings.size(), 1u);
  radio.press();
  EXPECT_EQ(std::get<BlockedScreen>(radio.screen()).reason, "not_paired");
}

TEST(RadioControllerEmergency, TheAckPlaysThePanicCueOncePerActivation) {
  Radio radio;
  radio.micStarts();
  radio.linkOpens();
  radio.controller->onEmergencyActivate();
  EXPECT_THAT(radio.log, Contains("emergency on"));
  radio.events().onEmergencyAck(true, "channel");
  radio.time.runDue();
  EXPECT_TRUE(radio.controller->view().emergencyActive);
  EXPECT_EQ(radio.kind(), "linking") << "no emergency screen until a channel is tuned";
  radio.tuned();
  // The true is the flag of the acknowledgement, kept until a channel was there to show it with.
  // "UNIT" is the callsign as long as no profile has been answered.
  EXPECT_EQ(std::get<EmergencyScreen>(radio.screen()), (EmergencyScreen{kPh1, true, "UNIT"}));

  // A repeated acknowledgement within the same emergency plays nothing. Cancelling and activating
  // starts a new one, so the acknowledgement after that plays the cue again: two in all, from
  // three acknowledgements.
  radio.events().onEmergencyAck(true, "channel");
  radio.controller->onEmergencyCancel();
  radio.controller->onEmergencyActivate();
  radio.events().onEmergencyAck(false, "channel");
  radio.time.runDue();
  EXPECT_EQ(std::count(radio.log.begin(), radio.log.end(), "cue panic"), 2);
  EXPECT_FALSE(std::get<EmergencyScreen>(radio.screen()).cadNotified);
}

TEST(RadioControllerScreen, CoveringRulesInOrder) {
  Radio radio;
  radio.ready();
  radio.controller->onMenuToggle();
  EXPECT_EQ(radio.kind(), "menu");
  radio.events().onEmergencyAck(true, "channel");
  radio.time.runDue();
  EXPECT_EQ(radio.kind(), "emergency") << "an emergency covers the menu";
  radio.controller->onEntryChange("46");
  EXPECT_EQ(radio.kind(), "entry") << "an entry covers the emergency";
  radio.updateDone(std::optional<UpdateNotice>(UpdateNotice{"0.3.0", false}));
  EXPECT_EQ(radio.kind(), "update");
  // The layers below are taken away one by one while the update still covers them: entry, menu,
  // emergency. When it ends after 8000 ms, only the idle screen is left.
  radio.controller->onEntryChange("");
  radio.controller->onMenuToggle();
  radio.controller->onEmergencyCancel();
  radio.time.advance(7999);
  EXPECT_EQ(radio.kind(), "update");
  radio.time.advance(1);
  EXPECT_EQ(radio.kind(), "idle");
  radio.controller->onEntryInvalid();
  radio.controller->onEntryChange("9");
  // The invalid entry leaves its mark for the next one typed, as a refused tune leaves its reason.
  EXPECT_EQ(std::get<EntryScreen>(radio.screen()), (EntryScreen{"9", "INVALID"}));
}

TEST(RadioControllerScreen, AnAutomaticUpdateIsInstalledAndAnnouncedFor8000ms) {
  Radio radio;
  radio.ready();
  // The true marks an update to be installed automatically. The installation starts as soon as the
  // answer arrives and does not wait for the 8000 ms of the announcement.
  radio.updateDone(std::optional<UpdateNotice>(UpdateNotice{"0.3.0", true}));
  EXPECT_THAT(radio.log, ElementsAre("install update"));
  EXPECT_EQ(std::get<UpdateScreen>(radio.screen()), (UpdateScreen{"0.3.0", true}));
  radio.time.advance(7999);
  EXPECT_EQ(radio.kind(), "update");
  radio.time.advance(1);
  EXPECT_EQ(radio.kind(), "idle");
}

TEST(RadioControllerScreen, TheShellsBindingChoosesThePttLabel) {
  struct Case {
    shell::Json binding;
    std::string label;
  };
  for (const Case& c : {Case{{{"kind", "mouse"}, {"code", 2}}, "MOUSE5"},
                        Case{{{"kind", "key"}, {"code", 20}}, "CAPS"},
                        Case{{{"kind", "key"}, {"code", 99}}, "T"},  // not in the catalog
                        Case{nullptr, "T"}}) {
    Radio radio("tok-1", false);
    radio.channel.results["get_ptt_binding"] = c.binding;
    radio.start();
    radio.ready();
    // A code outside the catalog and a missing binding both give "T", so the hint is not left
    // empty.
    EXPECT_EQ(std::get<IdleScreen>(radio.screen()).pttLabel, c.label) << c.binding.dump();
  }
}

TEST(RadioControllerMenu, RowsAdjustVolumePresetDeviceAndBinding) {
  Radio radio;
  radio.ready();
  radio.controller->onMenuToggle();
  for (int i = 0; i < 4; ++i) radio.controller->onNavLeft();
  // Each press takes off 0.05: 0.8 - 4 * 0.05 = 0.6. The 20 further presses would take off 1.0 and
  // stop at 0.
  EXPECT_DOUBLE_EQ(radio.controller->view().volume, 0.6);
  EXPECT_DOUBLE_EQ(radio.player->volume, 0.6);
  for (int i = 0; i < 20; ++i) radio.controller->onNavLeft();
  EXPECT_DOUBLE_EQ(radio.controller->view().volume, 0.0);

  radio.controller->onNavUp();  // wraps to "presets"
  radio.controller->onNavLeft();
  // Left from preset 0 wraps to the last one, index 3, and tunes it at once; the log below shows
  // its frequency.
  EXPECT_EQ(radio.controller->view().presetIndex, 3);
  EXPECT_EQ(std::get<MenuScreen>(radio.screen()).menu.presetLabel, "PH4 FCSO");

  radio.controller->onNavUp();  // "ptt"
  radio.controller->onNavRight();
  radio.time.runDue();
  EXPECT_EQ(std::get<MenuScreen>(radio.screen()).menu.pttBind, "MOUSE4");
  const auto commands = radio.channel.commands();
  // The new binding is set between two capture-mode calls. Only the last three commands are
  // compared, because the start and the presses before have sent others.
  EXPECT_THAT(std::vector<std::string>(commands.end() - 3, commands.end()),
              ElementsAre("set_ptt_capture_mode", "set_ptt_binding", "set_ptt_capture_mode"));

  radio.controller->onNavUp();  // "device"
  radio.controller->onNavRight();
  EXPECT_EQ(std::get<MenuScreen>(radio.screen()).menu.device, "INPUT 2");
  // Both choices are already out while the menu is still open: a row acts when it is changed, not
  // when the menu is closed. The volume and the binding leave nothing in this log.
  EXPECT_THAT(radio.log, ElementsAre("tune 462125", "useDevice mic-b"));

  radio.controller->onNavSelect();
  EXPECT_EQ(radio.kind(), "idle");
}

TEST(RadioControllerProfile, CallsignFromTheProfileOrUnit) {
  struct Case {
    int status;
    std::string body;
    std::string callsign;
  };
  // A reply counts only with status 200 and a JSON object in its body. The callsign comes first,
  // then the username if the callsign is null, then "UNIT". A 401 is ignored even when its body
  // has a callsign, and text that is not JSON falls back like an empty object.
  for (const Case& c :
       {Case{200, R"({"callsign":"2A14","username":"jdoe"})", "2A14"},
        Case{200, R"({"callsign":null,"username":"jdoe"})", "jdoe"}, Case{200, R"({})", "UNIT"},
        Case{200, "null", "UNIT"}, Case{401, R"({"callsign":"2A14"})", "UNIT"},
        Case{200, "not json", "UNIT"}}) {
    Radio radio;
    radio.ready();
    radio.profileDone(ProfileReply{c.status, c.body});
    EXPECT_EQ(std::get<IdleScreen>(radio.screen()).callsign, c.callsign) << c.body;
  }
}

TEST(RadioControllerAudio, NoMicrophoneShowsReceiveOnlyAndReceivedFramesReachThePlayer) {
  Radio radio;
  radio.micStarts(false);
  radio.linkOpens();
  radio.tuned();
  EXPECT_EQ(radio.kind(), "nomic");
  // Received audio goes straight to the player: no turn of the timers and no tx_begin is needed
  // first.
  radio.events().onAudio(7, {});
  EXPECT_THAT(radio.player->pushed, ElementsAre(7u));

  // Ends the controller and with it the fakes it owns, so the pointers to capture and player must
  // not be used from here on. The log belongs to the rig and can still be read.
  radio.controller.reset();
  EXPECT_THAT(radio.log, Contains("capture.stop"));
  EXPECT_THAT(radio.log, Contains("player.stop"));
}

TEST(RadioControllerAudio, AMicrophoneThatGoesShowsReceiveOnlyUntilItIsBack) {
  Radio radio;
  radio.ready();
  ASSERT_EQ(radio.kind(), "idle");
  radio.capture->liveChange(false);
  EXPECT_EQ(radio.kind(), "nomic");
  EXPECT_FALSE(radio.controller->view().micLive);
  radio.capture->liveChange(true);
  EXPECT_EQ(radio.kind(), "idle");
  EXPECT_TRUE(radio.controller->view().micLive);
}

TEST(RadioControllerAudio, CaptureStartedWhileItsMicrophoneIsAwaitedShowsNoneUntilOneAppears) {
  Radio radio;
  // Set before the start is answered: the capture then reports itself supported while no
  // microphone is live, and the screen has to go by the second.
  radio.capture->isLive = false;
  radio.micStarts(true);
  radio.linkOpens();
  radio.tuned();
  EXPECT_EQ(radio.kind(), "nomic");
  // An input list read only once, at the start, would miss this one; the device row below shows
  // that the list is taken again.
  radio.capture->inputs = {{"usb", "USB MIC"}};
  radio.capture->liveChange(true);
  EXPECT_EQ(radio.kind(), "idle");
  radio.controller->onMenuToggle();
  radio.controller->onNavDown();  // the device row
  EXPECT_EQ(std::get<MenuScreen>(radio.screen()).menu.device, "USB MIC");
}

TEST(RadioControllerAudio, AnInputChosenWhileItIsStillOpeningShowsNoneUntilItIsLive) {
  Radio radio;
  radio.ready();
  radio.controller->onMenuToggle();
  radio.controller->onNavDown();  // the device row
  // No liveChange(false) is raised for this. The controller has to look at the capture's state
  // itself after switching, or the screen would go on showing a live microphone.
  radio.capture->isLive = false;  // its sound server has not answered yet
  radio.controller->onNavRight();
  // Closes the menu, which would otherwise cover the "nomic" screen.
  radio.controller->onNavSelect();
  EXPECT_EQ(radio.kind(), "nomic");
  EXPECT_FALSE(radio.controller->view().micLive);
  radio.capture->isLive = true;
  radio.capture->liveChange(true);
  EXPECT_EQ(radio.kind(), "idle");
}

}  // namespace
}  // namespace kestrel::panel
