// The LCD's screen model: wording, the rendering of every kind, the JSON form and the blink.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

#include "panel/ui/screen/lcd_blink.h"
#include "panel/ui/screen/render_screen.h"

namespace kestrel::panel {
namespace {

// Feeds fixed inputs to the screen model's pure functions and compares whole results. Times,
// frequencies and menu ids become text, a ScreenState becomes a RenderedScreen, a state goes to
// JSON and back, and a clock value becomes a blink opacity. The channel and flag constants below
// are shared by the tables, so changing one alters the expected output of many cases. The tests
// hold no mutable state in common and can run in any order. Most tables are checked with EXPECT
// inside a loop, so one bad row does not hide the rows after it.
const TunedChannel kPh1{.freq = "460.500", .freq_khz = 460500, .label = "PH1 COMM"};
// The empty text with a valid number makes the renderer build "460.500" from freq_khz; the label
// equals that of kPh1, so the two channels should look the same on the LCD.
const TunedChannel kNoFreqText{.freq = "", .freq_khz = 460500, .label = "PH1 COMM"};
// Secure without authorization selects the NO ACCESS flag. The frequency text is empty as well, so
// "462.125" in the expected screens has to come from 462125.
const TunedChannel kSecureDenied{
    .freq = "", .freq_khz = 462125, .label = "PH4 FCSO", .secure = true, .authorized = false};
// The same channel once admitted: the flag changes to SECURE and the frequency is given as text.
const TunedChannel kSecureAdmitted{
    .freq = "462.125", .freq_khz = 462125, .label = "PH4 FCSO", .secure = true, .authorized = true};

const LcdFlag kNoFlag{};
// Emergency wins over the security flag: the emergency rx and tx cases use the secure
// kSecureAdmitted channel and still expect this one.
const LcdFlag kEmer{LcdFlagKind::Emer, "EMER"};
const LcdFlag kSecure{LcdFlagKind::Security, "SECURE"};
// Shares its kind with kSecure, so the text alone tells the two apart.
const LcdFlag kNoAccess{LcdFlagKind::Security, "NO ACCESS"};

// The countdown runs to 45 seconds and exists from 40 seconds on. It counts a started second as a
// whole one: at 44.2 there is 0.8 left, shown as 1. Past the limit it stays at 0 instead of going
// negative.
TEST(ScreenFormat, TxTimeAndTimeOut) {
  const struct {
    // Fractions are cut off, not rounded, so 39.99 reads 0:39 and 65.9 reads 1:05; 754 is 12 * 60
    // + 34. Negative and NaN inputs both fall back to 0:00 without a countdown.
    double seconds;
    const char* text;
    // Empty and 0 mean different things: at 39.99 no warning is due yet, while at 45 the warning
    // is showing with nothing left.
    std::optional<int> tot;
  } cases[] = {
      {0, "0:00", std::nullopt},
      {39.99, "0:39", std::nullopt},
      {40.0, "0:40", 5},
      {44.2, "0:44", 1},
      {45, "0:45", 0},
      {65.9, "1:05", 0},
      {754, "12:34", 0},
      {-3, "0:00", std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), "0:00", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatTxTime(c.seconds), c.text) << c.seconds;
    EXPECT_EQ(totRemaining(c.seconds), c.tot) << c.seconds;
  }
}

TEST(ScreenFormat, EntryAndFrequencyTexts) {
  // Typed digits fill a six-place mask from the left, with the dot after the third place and
  // dashes for what is missing. A seventh digit is dropped, so "4601259" reads the same as
  // "460125".
  EXPECT_EQ(formatEntry(""), "---.---");
  EXPECT_EQ(formatEntry("4601"), "460.1--");
  EXPECT_EQ(formatEntry("460125"), "460.125");
  EXPECT_EQ(formatEntry("4601259"), "460.125");

  // Whole thousands of kHz go before the dot and the remainder is padded to three digits; without
  // the padding, 7 would read as 0.7 rather than 0.007.
  EXPECT_EQ(formatFrequency(460500), "460.500");
  EXPECT_EQ(formatFrequency(460000), "460.000");
  EXPECT_EQ(formatFrequency(7), "0.007");
  EXPECT_EQ(formatFrequency(0), "0.000");

  // A channel's own text wins and is passed on unchanged, even when it is no number, as "CH 7"
  // shows against freq_khz 1. The number is formatted only when that text is empty.
  EXPECT_EQ(channelFreqText(kPh1), "460.500");
  EXPECT_EQ(channelFreqText(kNoFreqText), "460.500");
  EXPECT_EQ(channelFreqText(TunedChannel{.freq = "CH 7", .freq_khz = 1}), "CH 7");
}

TEST(ScreenFormat, MenuKeysFollowRowOrder) {
  // Fatal on purpose: the loop below indexes MENU_KEYS by the size of MENU_ROWS and would read
  // past the end if the second list were shorter.
  ASSERT_EQ(MENU_ROWS.size(), MENU_KEYS.size());
  for (size_t i = 0; i < MENU_ROWS.size(); ++i) EXPECT_EQ(MENU_KEYS[i].first, MENU_ROWS[i]);
  EXPECT_EQ(menuKey("presets"), "PRE");
  // An unknown row id gives an empty key instead of throwing.
  EXPECT_EQ(menuKey("nonsense"), "");
}

// One row of the table in EveryKind: the state goes through renderScreen and the result is
// compared as a whole with the expected screen. The name serves only to identify a failing row.
struct RenderCase {
  const char* name;
  ScreenState state;
  // Rows that stop at the panel class leave the list of shorter foot texts at its default, so they
  // also check that no such forms are offered.
  RenderedScreen expected;
};

// Fixes everything but the selection, so the texts in rowsWithSelected can be written out by hand;
// a change to a value here needs the same change there.
MenuRecord menuWith(const char* selected) {
  return {.volumePct = 80,
          .device = "USB Mic",
          .pttBind = "T",
          .presetLabel = "PH1 COMM",
          .selected = selected};
}

// Builds the four expected rows and then marks one. The index follows the menu order, 0 for volume
// and 3 for presets, and is not range-checked, so it must stay within 0 to 3.
std::vector<MenuRow> rowsWithSelected(int selected) {
  std::vector<MenuRow> rows = {{" ", "VOL", "80", false},
                               {" ", "DEV", "USB Mic", false},
                               {" ", "PTT", "T", false},
                               {" ", "PRE", "PH1 COMM", false}};
  // Selection shows up twice, as the ">" mark and as the flag; a renderer that sets just one of
  // them fails the comparison.
  rows[selected].mark = ">";
  rows[selected].selected = true;
  return rows;
}

// Besides the plain layouts, the table fixes which rule wins when several apply. A transmission in
// an emergency keeps the EMER flag, but past the time-out its panel class is Warning, not
// Emergency. Reasons and phases without wording of their own, such as "queued", "waiting" and
// "muted", are shown as they came.
TEST(RenderScreen, EveryKind) {
  using PC = PanelClass;
  // The size flag of a lone main line is not a length rule common to all kinds: the
  // seven-character entry mask stays at full size, while the six-character UPDATE and TUNING are
  // small.
  const RenderCase cases[] = {
      {"idle",
       IdleScreen{kNoFreqText, "Unit 12", "T"},
       {"PH1 COMM",
        kNoFlag,
        MainWithSub{"460.500", "Unit 12"},
        "PRESS T TO TALK",
        PC::None,
        {"T TO TALK"}}},
      {"idle secure, no access",
       IdleScreen{kSecureDenied, "U1", "T"},
       {"PH4 FCSO",
        kNoAccess,
        MainWithSub{"462.125", "U1"},
        "PRESS T TO TALK",
        PC::None,
        {"T TO TALK"}}},
      {"rx",
       RxScreen{kSecureAdmitted, "Adam 12", false},
       {"PH4 FCSO", kSecure, MainWithSub{"RX", "Adam 12"}, "462.125", PC::None}},
      {"rx emergency",
       RxScreen{kSecureAdmitted, "Adam 12", true},
       {"PH4 FCSO", kEmer, MainWithSub{"RX", "Adam 12"}, "462.125", PC::Emergency}},
      {"tx before the time-out warning",
       TxScreen{kPh1, 39.99, false, "MOUSE4"},
       {"PH1 COMM",
        kNoFlag,
        MainWithSub{"TX", "0:39"},
        "PRESS MOUSE4 TO STOP",
        PC::None,
        {"MOUSE4 TO STOP"}}},
      {"tx in the warning",
       TxScreen{kPh1, 40.0, false, "T"},
       {"PH1 COMM", kNoFlag, MainWithSub{"TX", "0:40"}, "TOT 5", PC::Warning}},
      {"tx past the time-out, emergency",
       TxScreen{kSecureAdmitted, 754, true, "T"},
       {"PH4 FCSO", kEmer, MainWithSub{"TX", "12:34"}, "TOT 0", PC::Warning}},
      {"denied busy",
       DeniedScreen{kPh1, "busy"},
       {"PH1 COMM", kNoFlag, MainLine{"BUSY", false}, "460.500", PC::Flashing}},
      {"denied no access",
       DeniedScreen{kSecureDenied, "no_access"},
       {"PH4 FCSO", kNoAccess, MainLine{"NO ACCESS", true}, "462.125", PC::Flashing}},
      {"denied other reason",
       DeniedScreen{kPh1, "queued"},
       {"PH1 COMM", kNoFlag, MainLine{"queued", false}, "460.500", PC::Flashing}},
      {"entry",
       EntryScreen{"4601", std::nullopt},
       {"ENTER", kNoFlag, MainLine{"460.1--", false}, "# SEND  * CLR", PC::None}},
      {"entry with error",
       EntryScreen{"", "INVALID"},
       {"ENTER", kNoFlag, MainLine{"---.---", false}, "INVALID", PC::Flashing}},
      {"menu, volume selected",
       MenuScreen{menuWith("volume")},
       {"MENU", kNoFlag, rowsWithSelected(0), "", PC::None}},
      {"menu, presets selected",
       MenuScreen{menuWith("presets")},
       {"MENU", kNoFlag, rowsWithSelected(3), "", PC::None}},
      {"emergency local",
       EmergencyScreen{kPh1, false, "Unit 12"},
       {"PH1 COMM", kEmer, MainWithSub{"EMER", "LOCAL"}, "Unit 12", PC::Emergency}},
      {"emergency dispatch",
       EmergencyScreen{kPh1, true, "Unit 12"},
       {"PH1 COMM", kEmer, MainWithSub{"EMER", "DISPATCH"}, "Unit 12", PC::Emergency}},
      {"nomic",
       NoMicScreen{kSecureAdmitted, "Unit 12"},
       {"PH4 FCSO", kSecure, MainWithSub{"NO MIC", "RX ONLY"}, "Unit 12", PC::Warning}},
      {"pairing before a gesture",
       PairingScreen{std::nullopt, false},
       {"PAIR", kNoFlag, MainWithSub{"PAIRING", "OPENING BROWSER"}, "CLICK TO RETRY", PC::None}},
      {"pairing after a gesture",
       PairingScreen{std::nullopt, true},
       {"PAIR", kNoFlag, MainWithSub{"PAIRING", "OPENING BROWSER"}, "RETRYING", PC::None}},
      {"pairing with code",
       PairingScreen{"K7Q-42X", true},
       {"PAIR", kNoFlag, MainLine{"K7Q-42X", true}, "APPROVE IN BROWSER", PC::None}},
      {"linking connecting",
       LinkingScreen{"connecting"},
       {"LINK", kNoFlag, MainLine{"CONNECTING", true}, "STANDBY", PC::None}},
      {"linking tuning",
       LinkingScreen{"tuning"},
       {"LINK", kNoFlag, MainLine{"TUNING", true}, "STANDBY", PC::None}},
      {"linking other phase",
       LinkingScreen{"waiting"},
       {"LINK", kNoFlag, MainLine{"waiting", true}, "", PC::None}},
      {"blocked not paired",
       BlockedScreen{"not_paired"},
       {"TX", kNoFlag, MainLine{"NO LINK", true}, "PAIR FIRST", PC::Flashing}},
      {"blocked no link",
       BlockedScreen{"no_link"},
       {"TX", kNoFlag, MainLine{"NO LINK", true}, "RECONNECTING", PC::Flashing}},
      {"blocked no channel",
       BlockedScreen{"no_channel"},
       {"TX", kNoFlag, MainLine{"NO CHAN", true}, "TUNING", PC::Flashing}},
      {"blocked other reason",
       BlockedScreen{"muted"},
       {"TX", kNoFlag, MainLine{"muted", false}, "", PC::Flashing}},
      {"offline after a channel",
       OfflineScreen{460125},
       {"LINK", kNoFlag, MainWithSub{"NO SVC", "RETRYING"}, "460.125", PC::Offline}},
      {"offline before any channel",
       OfflineScreen{std::nullopt},
       {"LINK", kNoFlag, MainWithSub{"NO SVC", "RETRYING"}, "", PC::Offline}},
      {"update reinstall",
       UpdateScreen{"v0.3.0", false},
       {"SYS", kNoFlag, MainLine{"UPDATE", true}, "vv0.3.0 - REINSTALL", PC::None}},
      {"update automatic",
       UpdateScreen{"0.3.0", true},
       {"SYS", kNoFlag, MainLine{"UPDATING", true}, "INSTALLING 0.3.0", PC::None}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(renderScreen(c.state), c.expected) << c.name;
  }
}

// The foot's hint for each talk mode, idle and on the air, with the shorter forms the LCD falls
// back on when the full one is too wide; toggle keeps the texts it always had.
TEST(RenderScreen, TalkHintsFollowTheTalkMode) {
  // Each Wording is the full foot text followed by its fallbacks, ordered from longer to shorter,
  // so the order in these lists is part of what is checked.
  const struct {
    TalkMode mode;
    const char* label;
    Wording idle;
    // On the air, Hold mode shows the channel's frequency with no fallbacks instead of a hint on
    // how to stop, and TapOrHold has a fallback that leaves out the key's label.
    Wording tx;
  } cases[] = {
      {TalkMode::Toggle,
       "T",
       {"PRESS T TO TALK", {"T TO TALK"}},
       {"PRESS T TO STOP", {"T TO STOP"}}},
      {TalkMode::Hold, "T", {"HOLD T TO TALK", {"HOLD T"}}, {"460.500", {}}},
      {TalkMode::TapOrHold,
       "T",
       {"TAP/HOLD T TO TALK", {"TAP/HOLD T"}},
       {"TAP T OR RELEASE", {"TAP OR RELEASE"}}},
      // A label naming its key in brackets falls back on the name, its mark kept.
      {TalkMode::Toggle,
       "` (TILDE)/X11",
       {"PRESS ` (TILDE)/X11 TO TALK",
        {"PRESS TILDE/X11 TO TALK", "` (TILDE)/X11 TO TALK", "TILDE/X11 TO TALK"}},
       {"PRESS ` (TILDE)/X11 TO STOP",
        {"PRESS TILDE/X11 TO STOP", "` (TILDE)/X11 TO STOP", "TILDE/X11 TO STOP"}}},
      {TalkMode::Hold,
       "` (TILDE)",
       {"HOLD ` (TILDE) TO TALK", {"HOLD TILDE TO TALK", "HOLD ` (TILDE)", "HOLD TILDE"}},
       {"460.500", {}}},
      {TalkMode::TapOrHold,
       "MOUSE4/X11",
       {"TAP/HOLD MOUSE4/X11 TO TALK", {"TAP/HOLD MOUSE4/X11"}},
       {"TAP MOUSE4/X11 OR RELEASE", {"TAP OR RELEASE"}}},
  };
  for (const auto& c : cases) {
    const std::string name = std::string(talk_mode_name(c.mode)) + " " + c.label;
    // The mode is given explicitly here. EveryKind leaves it out and expects the toggle texts, so
    // toggle has to stay the default.
    const RenderedScreen idle = renderScreen(IdleScreen{kPh1, "U1", c.label, c.mode});
    // The extra parentheses keep the commas inside the braces from being read as separators of
    // macro arguments.
    EXPECT_EQ((Wording{idle.foot, idle.footShorter}), c.idle) << name;
    // Twelve seconds is well below the 40 at which the countdown would replace the hint.
    const RenderedScreen tx = renderScreen(TxScreen{kPh1, 12, false, c.label, c.mode});
    EXPECT_EQ((Wording{tx.foot, tx.footShorter}), c.tx) << name;
    // The time-out warning takes the foot in every mode.
    EXPECT_EQ(renderScreen(TxScreen{kPh1, 41, false, c.label, c.mode}).foot, "TOT 4") << name;
  }
}

// An unlisted denial reason reaches the main line unchanged, which lets the test choose a text of
// exactly six or seven characters.
TEST(RenderScreen, LoneMainLineShrinksPastSixCharacters) {
  // Characters, not bytes: six accented letters still fit at full size.
  EXPECT_FALSE(std::get<MainLine>(renderScreen(DeniedScreen{kPh1, "ÉÉÉÉÉÉ"}).body).small);
  // One more letter crosses the limit. In UTF-8 the six letters above already take twelve bytes,
  // so a rule that counted bytes would fail the first check.
  EXPECT_TRUE(std::get<MainLine>(renderScreen(DeniedScreen{kPh1, "ÉÉÉÉÉÉÉ"}).body).small);
}

// The list holds one state of each kind, with values unlike the defaults in many fields, so that a
// field lost on the way is noticed.
TEST(ScreenStateJson, RoundTripsEveryKindWithKindFirst) {
  const ScreenState states[] = {
      IdleScreen{kPh1, "U1", "T", TalkMode::Hold},
      RxScreen{kPh1, "U2", true},
      TxScreen{kSecureAdmitted, 12.5, false, "T", TalkMode::TapOrHold},
      DeniedScreen{kPh1, "busy"},
      EntryScreen{"46", "INVALID"},
      MenuScreen{menuWith("ptt")},
      EmergencyScreen{kPh1, true, "U1"},
      NoMicScreen{kPh1, "U1"},
      PairingScreen{"ABC", true},
      LinkingScreen{"tuning"},
      BlockedScreen{"no_link"},
      OfflineScreen{460125},
      UpdateScreen{"1.0.0", true},
  };
  std::set<std::string_view> kinds;
  for (const auto& state : states) {
    const auto json = screenStateToJson(state);
    // The writer has to keep insertion order: with sorted keys, "auto" would come before "kind" in
    // the update state.
    EXPECT_EQ(json.begin().key(), "kind");
    EXPECT_EQ(json["kind"], screenKind(state));
    // Parsing into plain nlohmann::json sorts the keys again, so this also shows that the reader
    // does not depend on their order.
    EXPECT_EQ(screenStateFromJson(nlohmann::json::parse(json.dump())), state) << json.dump();
    kinds.insert(screenKind(state));
  }
  // Thirteen states must give thirteen distinct names; two kinds sharing a name would shrink the
  // set. A new kind needs a row above and a new count here.
  EXPECT_EQ(kinds.size(), 13u);

  EXPECT_EQ(screenStateToJson(UpdateScreen{"1.0.0", true}).dump(),
            R"({"kind":"update","version":"1.0.0","auto":true})");
  // An empty optional is written as null rather than left out, so the member is present either
  // way.
  EXPECT_EQ(screenStateToJson(OfflineScreen{}).dump(), R"({"kind":"offline","lastFreqKhz":null})");
}

TEST(ScreenStateJson, UnknownKindIsAProgrammingError) {
  // Three ways of having no known kind: an unknown name, no kind member, and a value that is not
  // an object.
  for (const char* text : {R"({"kind":"standby","x":1})", R"({"phase":"tuning"})", "[1,2]"}) {
    const auto json = nlohmann::json::parse(text);
    // Caught by hand because the message is checked as well as the type; an exception of another
    // type escapes and fails the test.
    try {
      (void)screenStateFromJson(json);
      // Reached only if nothing was thrown. It is non-fatal, so the remaining texts are still
      // tried.
      ADD_FAILURE() << text;
    } catch (const std::logic_error& error) {
      EXPECT_EQ(std::string(error.what()), "unhandled screen state: " + json.dump());
    }
  }
}

// Each channel field is read on its own: a null freq, a numeric label and a textual secure are
// ignored without spoiling the rest, while 460125.0 is accepted as the integer 460125.
TEST(ScreenStateJson, ChannelFieldsOfTheWrongTypeKeepTheirDefaults) {
  const auto state = screenStateFromJson(nlohmann::json::parse(
      R"({"kind":"idle","tuned":{"freq":null,"freq_khz":460125.0,"label":7,"secure":"yes"}})"));
  EXPECT_EQ(std::get<IdleScreen>(state).tuned, (TunedChannel{.freq_khz = 460125}));
}

// A period splits into a full half and a dim half, and the midpoint already belongs to the dim
// one: 225 of 450 gives 0.12. Later periods wrap, so 1250 with a period of 500 is 250 into the
// third one and dim.
TEST(LcdBlink, FullThenDimHalvesWithoutFade) {
  EXPECT_EQ(blinkOpacity(0, 450), 1.0);
  EXPECT_EQ(blinkOpacity(224.9, 450), 1.0);
  EXPECT_EQ(blinkOpacity(225, 450), 0.12);
  EXPECT_EQ(blinkOpacity(449, 450), 0.12);
  EXPECT_EQ(blinkOpacity(450, 450), 1.0);
  EXPECT_EQ(blinkOpacity(1250, 500), 0.12);
  // The wait runs to the next change, not to the end of the period: 250 from the start, but 200
  // from 300 because the next change is at 500.
  EXPECT_DOUBLE_EQ(msToNextBlink(0, 500), 250);
  EXPECT_DOUBLE_EQ(msToNextBlink(300, 500), 200);
}

}  // namespace
}  // namespace kestrel::panel
