// Placement and persistence over displays given as data: which saved positions are used,
// where the bottom-right corner is, what the file holds, and how often a drag writes it.
#include "shell/window/placement.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "shell/main/tray_menu.h"
#include "shell/main/window_events.h"
#include "shell/window/position_rules.h"
#include "shell/window/position_writer.h"
#include "shell/window/user_place.h"
#include "support/fakes/fake_shell_window.h"

namespace kestrel::shell {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using testing::FakeShellWindow;
using ::testing::HasSubstr;

constexpr const char* kOffDisplayLine =
    "[window] saved position is off every attached display; falling back to bottom-right\n";

// A 1920 x 1080 primary display with a 40 px panel at the bottom, and one to its left.
const Monitor kPrimary{{0, 0}, {1920, 1040}, 1.0};
const Monitor kLeftOfPrimary{{-1920, 0}, {1920, 1080}, 1.0};
// Bottom right of the primary: 1920 - 12 - 240, 1040 - 12 - 620.
const PhysicalPosition kBottomRight{1668, 408};

struct Placement : ::testing::Test {
  Placement() {
    fs::remove_all(config);
    windows.add(window);
    window->current = kPrimary;
    window->primary = kPrimary;
    window->monitors = {kPrimary, kLeftOfPrimary};
  }
  ~Placement() override { fs::remove_all(config); }

  AppHandle app() {
    return {.windows = &windows,
            .runOnMainThread = [](std::function<void()>) { return true; },
            .configDirectory = [this]() -> std::optional<fs::path> { return config; },
            .place = &place};
  }
  fs::path file() const { return config / "net.kestrelradio.overlay" / "window-position.json"; }
  void writeFile(const std::string& text) {
    fs::create_directories(file().parent_path());
    std::ofstream(file(), std::ios::binary) << text;
  }
  std::string readFile() const {
    std::ifstream in(file(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Runs restore_position; what it wrote to standard error.
  std::string restore() { return restore_with(RadioSize::Full); }
  std::string restore_with(RadioSize size) {
    ::testing::internal::CaptureStderr();
    restore_position(app(), size);
    return ::testing::internal::GetCapturedStderr();
  }

  // One directory per process: ctest runs the cases of this file side by side.
  fs::path config =
      fs::path(::testing::TempDir()) / ("kestrel-placement-" + std::to_string(::getpid()));
  std::shared_ptr<FakeShellWindow> window = std::make_shared<FakeShellWindow>("main");
  WindowRegistry windows;
  UserPlace place;
};

TEST_F(Placement, ASavedPositionIsUsedOnlyWhenItsProbePointLiesOnADisplay) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<Monitor> monitors;
    PhysicalPosition placed;
    std::string message;
  };
  const std::vector<Monitor> both = {kPrimary, kLeftOfPrimary};
  const std::vector<Case> cases = {
      {"on the display left of the primary", R"({"x":-1500,"y":200})", both, {-1500, 200}, ""},
      {"that display unplugged",
       R"({"x":-1500,"y":200})",
       {kPrimary},
       kBottomRight,
       kOffDisplayLine},
      {"extra members are ignored", R"({"x":10,"y":20,"extra":true})", both, {10, 20}, ""},
      // The probe point is 24 px down: a top edge 23 px above the work area's bottom is off.
      {"probe below the work area", R"({"x":100,"y":1017})", both, kBottomRight, kOffDisplayLine},
      {"probe on its last row", R"({"x":100,"y":1015})", both, {100, 1015}, ""},
      // The probe is the middle of the top edge: x + 120 must be on the display.
      {"right edge excluded", R"({"x":1800,"y":0})", {kPrimary}, kBottomRight, kOffDisplayLine},
      {"a fraction", R"({"x":100.5,"y":20})", both, kBottomRight, ""},
      {"an exponent", R"({"x":1e2,"y":20})", both, kBottomRight, ""},
      {"beyond 32 bits", R"({"x":2147483648,"y":20})", both, kBottomRight, ""},
      {"a member missing", R"({"x":100})", both, kBottomRight, ""},
      {"not an object", R"([100,20])", both, kBottomRight, ""},
      {"not JSON", "{\"x\":100,", both, kBottomRight, ""},
      {"not UTF-8", "{\"x\":10,\"y\":20,\"n\":\"\xff\"}", both, kBottomRight, ""},
  };
  for (const Case& c : cases) {
    writeFile(c.file);
    window->monitors = c.monitors;
    window->position = {};
    EXPECT_EQ(restore(), c.message) << c.name;
    EXPECT_EQ(window->position, c.placed) << c.name;
  }
}

TEST_F(Placement, WithoutAFileOrAConfigDirectoryTheWindowGoesBottomRightSilently) {
  EXPECT_EQ(restore(), "");
  EXPECT_EQ(window->position, kBottomRight);

  window->position = {};
  ::testing::internal::CaptureStderr();
  restore_position({.windows = &windows, .runOnMainThread = {}, .configDirectory = {}});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(window->position, kBottomRight);
}

TEST_F(Placement, UnreadableDisplaysCountAsOffDisplay) {
  writeFile(R"({"x":10,"y":20})");
  window->failReadWith = "no displays";
  // Bottom-right placement then finds neither display either.
  EXPECT_EQ(restore(), std::string(kOffDisplayLine) +
                           "[window] no monitor available; leaving the overlay where it spawned\n");
  EXPECT_THAT(window->calls, ::testing::IsEmpty());
}

TEST_F(Placement, AFailedRestoreFallsBackAndEachFailureIsTold) {
  writeFile(R"({"x":10,"y":20})");
  window->failWith = "window is being destroyed";
  EXPECT_EQ(restore(),
            "[window] restoring saved position failed: window is being destroyed\n"
            "[window] set_position(1668, 408) failed: window is being destroyed\n");
}

TEST_F(Placement, BottomRightKeepsTwelvePointsFromTheWorkAreaEdgesAtEveryScale) {
  struct Case {
    Monitor monitor;
    PhysicalSize outer;
    PhysicalPosition expected;
  };
  const std::vector<Case> cases = {
      {kPrimary, {240, 620}, kBottomRight},
      // Scale 2: a 480 x 1240 pixel window and a 24 pixel margin.
      {{{0, 0}, {3840, 2160}, 2.0}, {480, 1240}, {3840 - 24 - 480, 2160 - 24 - 1240}},
      {{{-1920, 100}, {1920, 1080}, 1.25},
       {300, 775},
       {-1920 + 1920 - 15 - 300, 100 + 1080 - 15 - 775}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bottom_right_position(c.monitor, c.outer), c.expected) << c.monitor.scaleFactor;
  }
  EXPECT_EQ(margin_pixels(1.125), 14) << "13.5 rounds away from zero";
  EXPECT_EQ(margin_pixels(std::nan("")), 0);
  EXPECT_EQ(margin_pixels(1e12), 2147483647);
}

TEST_F(Placement, BottomRightUsesTheWindowsDisplayThenThePrimary) {
  window->current = kLeftOfPrimary;
  place_bottom_right(app());
  EXPECT_EQ(window->position, (PhysicalPosition{-252, 448}));

  window->current.reset();
  place_bottom_right(app());
  EXPECT_EQ(window->position, kBottomRight);
}

TEST_F(Placement, AfterAChangeOfDisplaysTheWindowStaysOnOneOrGoesBottomRight) {
  struct Case {
    const char* name;
    PhysicalPosition at;
    std::vector<Monitor> monitors;
    PhysicalPosition placed;
    bool told;
  };
  const std::vector<Case> cases = {
      {"on the display that stayed", {100, 200}, {kPrimary}, {100, 200}, false},
      {"its display was unplugged", {-1500, 200}, {kPrimary}, kBottomRight, true},
      {"its display shrank under it",
       {1700, 200},
       {{{0, 0}, {1280, 1024}, 1.0}},
       {1028, 392},
       true},
      // The top edge 20 px above the work area's bottom: the probe point lies below it.
      {"less than 24 px of it left", {100, 1020}, {kPrimary}, kBottomRight, true},
      {"every display gone for a moment", {-1500, 200}, {}, {-1500, 200}, false},
  };
  for (const Case& c : cases) {
    window->position = c.at;
    window->monitors = c.monitors;
    window->current = c.monitors.empty() ? std::nullopt : std::optional(c.monitors[0]);
    ::testing::internal::CaptureStderr();
    keep_on_a_display(app());
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(window->position, c.placed) << c.name;
    EXPECT_EQ(told.empty(), !c.told) << c.name << ": " << told;
  }
  EXPECT_THAT(window->calls, ::testing::Each("set_position"));
}

// A game that switches the display's mode as it starts, or a display unplugged for a while:
// the radio is moved where it shows, but the file keeps the user's place, and the radio goes
// back there once a display holds it again.
TEST_F(Placement, AMoveToKeepTheRadioVisibleIsShownNotSavedAndUndoneWhenTheDisplayReturns) {
  window->onMoved = [this] { handle_window_event(app(), "main", WindowEventKind::Moved); };
  const std::vector<Monitor> both = {kPrimary, kLeftOfPrimary};
  const std::vector<Monitor> primaryOnly = {kPrimary};
  const PhysicalPosition left{-1500, 200};
  // Off at start: shown bottom right, saved place kept (quit writes it too).
  writeFile(R"({"x":-1500,"y":200})");
  window->monitors = primaryOnly;
  (void)restore();
  EXPECT_EQ(window->position, kBottomRight);
  ASSERT_TRUE(save_position(app()));
  EXPECT_EQ(readFile(), R"({"x":-1500,"y":200})");
  // A change that still leaves it off moves nothing; the display's return brings it back.
  keep_on_a_display(app());
  EXPECT_EQ(window->position, kBottomRight);
  window->monitors = both;
  ::testing::internal::CaptureStderr();
  keep_on_a_display(app());
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("on a display again"));
  EXPECT_EQ(window->position, left);

  // Lost while running, then the user drags it elsewhere meanwhile: that is their place now.
  window->monitors = primaryOnly;
  keep_on_a_display(app());
  ASSERT_TRUE(save_position(app()));
  EXPECT_EQ(readFile(), R"({"x":-1500,"y":200})");
  ASSERT_TRUE(window->setPosition({100, 200}));
  ASSERT_TRUE(save_position(app()));
  EXPECT_EQ(readFile(), R"({"x":100,"y":200})");
  window->monitors = both;
  keep_on_a_display(app());
  EXPECT_EQ(window->position, (PhysicalPosition{100, 200}));

  // Reset position: the bottom-right place it gives is the user's own.
  ASSERT_TRUE(window->setPosition(left));
  window->monitors = primaryOnly;
  keep_on_a_display(app());
  handle_tray_menu_event(app(), "reset", {});
  ASSERT_TRUE(save_position(app()));
  EXPECT_EQ(readFile(), R"({"x":1668,"y":408})");
  window->monitors = both;
  keep_on_a_display(app());
  EXPECT_EQ(window->position, kBottomRight);
}

// A work area shorter than the radio (1920 x 1080 at 200 %: 540 points) draws it smaller,
// 204 x 528, and a place must then show all of it. At full size the grip is enough, as always.
TEST_F(Placement, DrawnSmallerTheRadiosPlaceMustHoldItWhole) {
  const Monitor shortArea{{0, 0}, {1920, 540}, 1.0};
  const PhysicalSize reduced{204, 528};
  const PhysicalPosition shortBottomRight{1920 - 12 - 204, 540 - 12 - 528};
  struct Case {
    const char* name;
    PhysicalPosition at;
    PhysicalSize outer;
    RadioSize size;
    PhysicalPosition shown;
  };
  const std::vector<Case> cases = {
      {"whole on the short area", {100, 0}, reduced, RadioSize::Reduced, {100, 0}},
      {"its bottom cut off", {100, 200}, reduced, RadioSize::Reduced, shortBottomRight},
      {"its right edge cut off", {1800, 0}, reduced, RadioSize::Reduced, shortBottomRight},
      {"full size, grip on the display", {100, 200}, {240, 620}, RadioSize::Full, {100, 200}},
  };
  for (const Case& c : cases) {
    place.forget();
    window->monitors = {shortArea};
    window->current = shortArea;
    window->size = c.outer;
    window->position = c.at;
    keep_on_a_display(app(), c.size);
    EXPECT_EQ(window->position, c.shown) << c.name;
  }

  // At start the same rule judges the saved place.
  writeFile(R"({"x":100,"y":200})");
  window->size = reduced;
  EXPECT_EQ(restore_with(RadioSize::Reduced),
            "[window] saved position does not hold the whole radio on its display; falling back "
            "to bottom-right\n");
  EXPECT_EQ(window->position, shortBottomRight);
  EXPECT_TRUE(place.displaced());
}

// The work area shrinks under the radio (a panel added, the scale raised), then grows back:
// the move that keeps the radio whole is shown, not saved, and the user's place returns; the
// move back and the move away are judged alike, so neither undoes the other.
TEST_F(Placement, AMoveToKeepTheSmallerRadioWholeIsUndoneWhenItFitsAgain) {
  window->onMoved = [this] { handle_window_event(app(), "main", WindowEventKind::Moved); };
  const Monitor shortArea{{0, 0}, {1920, 540}, 1.0};
  writeFile(R"({"x":100,"y":300})");
  (void)restore();
  ASSERT_EQ(window->position, (PhysicalPosition{100, 300}));

  window->monitors = {shortArea};
  window->current = shortArea;
  window->size = {204, 528};
  ::testing::internal::CaptureStderr();
  keep_on_a_display(app(), RadioSize::Reduced);
  keep_on_a_display(app(), RadioSize::Reduced);  // a second change: it stays
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[window] the overlay no longer lies whole on its display after a change of "
            "displays; moving it to the bottom-right\n");
  EXPECT_EQ(window->position, (PhysicalPosition{1704, 0}));
  ASSERT_TRUE(save_position(app()));
  EXPECT_EQ(readFile(), R"({"x":100,"y":300})");

  window->monitors = {kPrimary};
  window->current = kPrimary;
  window->size = {240, 620};
  keep_on_a_display(app(), RadioSize::Full);
  EXPECT_EQ(window->position, (PhysicalPosition{100, 300}));
  EXPECT_FALSE(place.displaced());
  ASSERT_TRUE(save_position(app()));
  EXPECT_EQ(readFile(), R"({"x":100,"y":300})");
}

// A HiDPI laptop panel (2560 x 1600 at 200 %) with a monitor at 100 % to its right: in
// pixels of the desktop the monitor's range (from 1280) overlaps the panel's (to 2560).
const Monitor kLaptop{{0, 0}, {2560, 1600}, 2.0, "eDP-1"};
const Monitor kMonitor{{1280, 0}, {1920, 1080}, 1.0, "HDMI-A-1"};

TEST(SavedPlace, MapsBackToTheDisplayItWasSavedOn) {
  struct Case {
    const char* name;
    SavedPlace place;
    std::vector<Monitor> monitors;
    const char* holder;  // the display's name; null: none
  };
  const std::vector<Monitor> both = {kLaptop, kMonitor};
  const std::vector<Case> cases = {
      {"on the monitor, where the panel overlaps it", {{2000, 300}, "HDMI-A-1"}, both, "HDMI-A-1"},
      {"the same on the panel", {{2000, 300}, "eDP-1"}, both, "eDP-1"},
      {"an earlier version's file: the first that holds it", {{2000, 300}, ""}, both, "eDP-1"},
      {"its display unplugged: the first that holds it", {{2000, 300}, "DP-3"}, both, "eDP-1"},
      // Its display rearranged so that it no longer holds the place: read as before.
      {"not on its own display", {{3000, 300}, "eDP-1"}, both, "HDMI-A-1"},
      {"on no display", {{5000, 300}, "HDMI-A-1"}, both, nullptr},
  };
  for (const Case& c : cases) {
    const Monitor* holder = monitor_holding(c.monitors, c.place, {240, 620});
    EXPECT_EQ(holder ? holder->name : "none", c.holder ? c.holder : "none") << c.name;
  }
}

// The display's name is written beside the position; files of earlier versions (without it)
// still read, and earlier versions, which read `x` and `y` and ignore other members, read ours.
TEST(SavedPlace, TheFileKeepsTheDisplaysNameBesideThePosition) {
  EXPECT_EQ(format_saved_position({{2000, 300}, "HDMI-A-1"}),
            R"({"x":2000,"y":300,"output":"HDMI-A-1"})");
  EXPECT_EQ(format_saved_position({{-5, 7}, ""}), R"({"x":-5,"y":7})");
  EXPECT_EQ(format_saved_position({{0, 0}, "a \"b\"\\"}), R"({"x":0,"y":0,"output":"a \"b\"\\"})");
  struct Case {
    const char* text;
    SavedPlace read;
  };
  const Case cases[] = {
      {R"({"x":2000,"y":300,"output":"HDMI-A-1"})", {{2000, 300}, "HDMI-A-1"}},
      {R"({"x":2000,"y":300})", {{2000, 300}, ""}},
      {R"({"x":2000,"y":300,"output":7})", {{2000, 300}, ""}},
      {R"({"output":"DP-1","y":1,"x":2})", {{2, 1}, "DP-1"}},
  };
  for (const Case& c : cases) {
    auto read = parse_saved_position(c.text);
    ASSERT_TRUE(read) << c.text;
    EXPECT_EQ(*read, c.read) << c.text;
  }
}

// Left on the monitor, the radio comes back there and not on the panel that overlaps it in
// pixels; the restore's own move, reported before the window knows its new display, does not
// write the panel's name; the user's next drag writes the display it ends on.
TEST_F(Placement, ARadioLeftOnTheMonitorOfAMixedPairComesBackThere) {
  window->onMoved = [this] { handle_window_event(app(), "main", WindowEventKind::Moved); };
  window->monitors = {kLaptop, kMonitor};
  window->current = kLaptop;
  window->size = {480, 1240};
  writeFile(R"({"x":2000,"y":300,"output":"HDMI-A-1"})");
  EXPECT_EQ(restore(), "");
  EXPECT_EQ(window->position, (PhysicalPosition{2000, 300}));
  EXPECT_EQ(window->positionMonitor, "HDMI-A-1");
  ASSERT_TRUE(save_position(app()));
  EXPECT_EQ(readFile(), R"({"x":2000,"y":300,"output":"HDMI-A-1"})");

  window->current = kMonitor;
  ASSERT_TRUE(window->setPosition({1400, 100}));
  ASSERT_TRUE(save_position(app()));
  EXPECT_EQ(readFile(), R"({"x":1400,"y":100,"output":"HDMI-A-1"})");

  // An earlier version's file: read as it always was, on the first display holding it.
  writeFile(R"({"x":2000,"y":300})");
  (void)restore();
  EXPECT_EQ(window->positionMonitor, "eDP-1");
}

TEST_F(Placement, SaveWritesTheCompactFormInPlaceOfTheOldFile) {
  window->position = {-1500, 212};
  ASSERT_TRUE(save_position(app()));
  EXPECT_EQ(readFile(), R"({"x":-1500,"y":212})");

  window->position = {1648, 412};
  ASSERT_TRUE(save_position(app()));
  EXPECT_EQ(readFile(), R"({"x":1648,"y":412})");
  // Nothing is left beside it: the new content was renamed over the old file.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(file().parent_path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_THAT(names, ElementsAre("window-position.json"));
}

TEST_F(Placement, SaveFailsWithoutChangingTheFileWhenItCannotWrite) {
  writeFile(R"({"x":1,"y":2})");
  window->failReadWith = "position unknown";
  EXPECT_FALSE(save_position(app()));
  window->failReadWith.clear();
  // A directory where the file should be: the rename fails and the temporary is removed.
  fs::remove(file());
  fs::create_directories(file() / "occupied");
  auto saved = save_position(app());
  ASSERT_FALSE(saved);
  EXPECT_THAT(saved.error(), HasSubstr("rename failed"));
  EXPECT_EQ(std::distance(fs::directory_iterator(file().parent_path()), fs::directory_iterator{}),
            1);
}

// What the writer thread writes, in order.
struct RecordedWrites {
  std::mutex mutex;
  std::vector<std::string> bytes;
  PositionWriter::Write write() {
    return [this](const fs::path&, const std::string& text) -> Result<void> {
      std::lock_guard lock(mutex);
      bytes.push_back(text);
      return {};
    };
  }
  std::vector<std::string> seen() {
    std::lock_guard lock(mutex);
    return bytes;
  }
};

bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A drag: a stream of moves. The first is written at once, the rest wait out the interval and
// only the latest of them is written; the end of the drag is written without another move.
TEST(PositionWriterTest, ADragWritesItsFirstAndItsLastPosition) {
  RecordedWrites writes;
  {
    PositionWriter writer(writes.write(), std::chrono::hours(1));
    writer.submit("f", "0");
    ASSERT_TRUE(eventually([&] { return !writes.seen().empty(); }));  // the first at once
    for (int x = 1; x <= 200; ++x) writer.submit("f", std::to_string(x));
    EXPECT_TRUE(writer.flush(std::chrono::seconds(10)));  // quit: at once, whatever the interval
    EXPECT_THAT(writes.seen(), ElementsAre("0", "200"));
    writer.submit("f", "201");
  }  // the end of the process writes what is pending
  EXPECT_THAT(writes.seen(), ElementsAre("0", "200", "201"));

  // With a short interval the last position follows by itself, and no more than one write per
  // move happens, the latest last.
  RecordedWrites quick;
  PositionWriter writer(quick.write(), std::chrono::milliseconds(5));
  for (int x = 0; x <= 2000; ++x) writer.submit("f", std::to_string(x));
  ASSERT_TRUE(eventually([&] { return !quick.seen().empty() && quick.seen().back() == "2000"; }));
  const auto seen = quick.seen();
  EXPECT_LE(seen.size(), 2001u);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end(), [](const auto& a, const auto& b) {
    return std::stoi(a) < std::stoi(b);
  }));
}

// The program's own path: the moves of a drag, then nothing. The file ends at the last
// position by itself, without a later move or a quit.
TEST_F(Placement, TheLastPositionOfADragIsWrittenWithoutAnotherMove) {
  for (int x = 0; x <= 50; ++x) {
    window->position = {x, 7};
    save_position_soon(app());
  }
  EXPECT_TRUE(eventually([&] { return readFile() == R"({"x":50,"y":7})"; }));
}

TEST(PositionWriterTest, FlushTellsTheLastWritesOutcome) {
  PositionWriter writer(
      [](const fs::path&, const std::string&) -> Result<void> { return fail("disk full"); });
  writer.submit("f", "{}");
  auto flushed = writer.flush(std::chrono::seconds(10));
  ASSERT_FALSE(flushed);
  EXPECT_EQ(flushed.error(), "disk full");
}

// Whatever sits at the path, start-up goes on at the first-run place without a word: it
// neither stops (an exception) nor hangs (a FIFO without a writer).
TEST_F(Placement, WhatIsNoPositionFileMeansTheFirstRunPlace) {
  // A valid position, padded: too large to be ours past 64 KiB.
  auto padded = [](size_t bytes) {
    return std::string(R"({"x":10,"y":20,"pad":")") + std::string(bytes, ' ') + "\"}";
  };
  struct Case {
    const char* name;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"a directory", [&] { fs::create_directories(file() / "inside"); }},
      {"a FIFO",
       [&] {
         fs::create_directories(file().parent_path());
         ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
       }},
      {"a huge file", [&] { writeFile(padded(70 * 1024)); }},
      {"a link to a device",
       [&] {
         fs::create_directories(file().parent_path());
         fs::create_symlink("/dev/zero", file());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(config);
    c.make();
    window->position = {1, 1};
    EXPECT_EQ(restore(), "");
    EXPECT_EQ(window->position, kBottomRight);
  }
  // Within the limit, padding and all, the file is used.
  fs::remove_all(config);
  writeFile(padded(1000));
  EXPECT_EQ(restore(), "");
  EXPECT_EQ(window->position, (PhysicalPosition{10, 20}));
}

TEST_F(Placement, ShowAndToggleReapplyTheOverlaySetupAndKeepThePosition) {
  window->position = {10, 20};
  ASSERT_TRUE(toggle_overlay_visible(app()));
  ASSERT_TRUE(toggle_overlay_visible(app()));
  ASSERT_TRUE(set_overlay_visible(app(), true));
  EXPECT_THAT(window->calls, ElementsAre("hide", "show", "always_on_top", "show", "always_on_top"));
  EXPECT_EQ(window->position, (PhysicalPosition{10, 20}));
}

TEST_F(Placement, TrayResetForgetsTheFileAndShowsTheWindowBottomRight) {
  writeFile(R"({"x":10,"y":20})");
  window->visible = false;
  ::testing::internal::CaptureStderr();
  handle_tray_menu_event(app(), "reset", {});
  handle_tray_menu_event(app(), "reset", {});  // no file the second time: still no message
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_EQ(window->position, kBottomRight);
  EXPECT_TRUE(window->visible);
}

TEST_F(Placement, TrayItemsActAndTellTheirFailures) {
  int quits = 0;
  handle_tray_menu_event(app(), "hide", [&] { ++quits; });
  EXPECT_FALSE(window->visible);
  handle_tray_menu_event(app(), "show", [&] { ++quits; });
  EXPECT_TRUE(window->visible);
  handle_tray_menu_event(app(), "unknown", [&] { ++quits; });
  handle_tray_menu_event(app(), "quit", [&] { ++quits; });
  EXPECT_EQ(quits, 1);

  window->failWith = "gone";
  ::testing::internal::CaptureStderr();
  for (const char* id : {"show", "hide", "reset"}) handle_tray_menu_event(app(), id, {});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[tray] show failed: gone\n"
            "[tray] hide failed: gone\n"
            "[window] set_position(1668, 408) failed: gone\n"
            "[window] set_always_on_top failed: gone\n"
            "[tray] show after reset failed: gone\n");
}

}  // namespace
}  // namespace kestrel::shell
