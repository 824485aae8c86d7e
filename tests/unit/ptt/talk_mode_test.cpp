// The talk mode's settings file and the portal's runs of Activated.
#include "shell/ptt/talk_mode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shell/ptt/desktop/portal_press_run.h"

namespace kestrel::shell {
namespace {

// Broken settings must still give a usable mode, so an unknown name, a number, unclosed JSON, an
// array and an empty text each read as Toggle.
TEST(TalkModeSettings, ReadsEachModeAndAnythingBrokenAsToggle) {
  const std::pair<const char*, TalkMode> cases[] = {
      {R"({"talk_mode":"hold"})", TalkMode::Hold},
      {R"({"talk_mode":"tap-or-hold"})", TalkMode::TapOrHold},
      {R"({"talk_mode":"toggle"})", TalkMode::Toggle},
      {R"({"talk_mode":"whisper"})", TalkMode::Toggle},
      {R"({"talk_mode":1})", TalkMode::Toggle},
      {R"({"talk_mode":"hold")", TalkMode::Toggle},
      {R"(["hold"])", TalkMode::Toggle},
      {"", TalkMode::Toggle},
  };
  for (const auto& [text, mode] : cases) EXPECT_EQ(parse_talk_mode_settings(text), mode) << text;
  EXPECT_EQ(format_talk_mode_settings(TalkMode::TapOrHold), R"({"talk_mode":"tap-or-hold"})");
}

TEST(TalkModeSettings, TheChosenModeIsKeptAcrossARestartAndABrokenFileReadsAsToggle) {
  const auto dir =
      std::filesystem::temp_directory_path() /
      ("kestrel-talk-mode-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  // The seed in the name can repeat between runs, and a file left by an earlier run would spoil
  // the "no file yet" check.
  std::filesystem::remove_all(dir);
  // The parent directory does not exist yet either, so set() can succeed only if the setting
  // creates the path.
  const auto file = dir / "net.kestrelradio.overlay" / kSettingsFileName;
  {
    TalkModeSetting setting(file);
    EXPECT_EQ(setting.mode(), TalkMode::Toggle) << "no file yet";
    std::vector<TalkMode> told;
    setting.onChanged([&](TalkMode mode) { told.push_back(mode); });
    ASSERT_TRUE(setting.set(TalkMode::Hold).ok());
    // Setting the mode already in force succeeds but does not call the listener again.
    ASSERT_TRUE(setting.set(TalkMode::Hold).ok());
    EXPECT_EQ(told, std::vector<TalkMode>{TalkMode::Hold}) << "told once per change";
  }
  // A fresh object has only the file to go by, so Hold here proves that set() wrote it.
  EXPECT_EQ(TalkModeSetting(file).mode(), TalkMode::Hold);

  std::ofstream(file, std::ios::trunc) << "{\"talk_mode\":\"ho";
  EXPECT_EQ(TalkModeSetting(file).mode(), TalkMode::Toggle);
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);  // not a file at all
  EXPECT_EQ(TalkModeSetting(file).mode(), TalkMode::Toggle);
  std::filesystem::remove_all(dir);
}

TEST(PortalPressRun, RepeatedActivatedIsOnePressUntilDeactivated) {
  PortalPressRun run;
  EXPECT_TRUE(run.activated(0).press);
  // GNOME 48 repeats from about half a second on, then every 50-70 ms.
  for (int64_t t : {500, 560, 620, 680}) EXPECT_FALSE(run.activated(t).press) << t;
  EXPECT_TRUE(run.deactivated());
  EXPECT_FALSE(run.deactivated()) << "a second Deactivated ends nothing";
  // This comes 220 ms after the last repeat, less than the 500 ms gap accepted as a repeat above,
  // so it is a new press only because deactivated() ended the run.
  const auto next = run.activated(900);
  EXPECT_TRUE(next.press);
  EXPECT_FALSE(next.release);
}

TEST(PortalPressRun, APressAfterALostDeactivatedReleasesTheOldOneFirst) {
  PortalPressRun run;
  run.activated(0);
  // GNOME sends no Deactivated when the binding's modifier is let go before its key.
  const auto later = run.activated(kPortalRepeatGapMs + 200);
  // The silence outlasted the repeat gap by 200 ms, so one call reports both the end of the old
  // press and the start of a new one.
  EXPECT_TRUE(later.release);
  EXPECT_TRUE(later.press);
  EXPECT_TRUE(run.end()) << "a closed session releases the held press";
  EXPECT_FALSE(run.end());
}

}  // namespace
}  // namespace kestrel::shell
