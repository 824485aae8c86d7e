// The X11 tap's raw key stream, through the translator and the PTT edge: auto-repeat sent as a
// release and a press at the same server time is one held key, and nothing else is.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell/platform/x11/x11_input_translation.h"
#include "shell/ptt/tap_dispatch.h"
#include "unit/ptt/ptt_support.h"

namespace kestrel::shell {
namespace {

using namespace testing;  // NOLINT: the helpers of ptt_support.h
using ::testing::ElementsAreArray;

constexpr uint32_t kXT = 28;  // T
constexpr uint32_t kXY = 29;  // Y, not the binding

// One raw event as the tap reads it, or the tap's wait running out at `atMs`.
struct Raw {
  enum Kind { Press, Release, WaitEnds } kind;
  uint32_t xKeycode;
  uint64_t serverTime;
  int64_t atMs;
};

std::vector<std::string> feed(const std::vector<Raw>& stream) {
  StartedState started;
  X11InputTranslator translator;
  for (const Raw& raw : stream) {
    TapEvents events;
    if (raw.kind == Raw::Press)
      events = translator.keyPress(raw.xKeycode, raw.serverTime, raw.atMs);
    if (raw.kind == Raw::Release) {
      events = translator.keyRelease(raw.xKeycode, raw.serverTime, raw.atMs);
    }
    if (raw.kind == Raw::WaitEnds) events = translator.expire(raw.atMs);
    for (const TapEvent& event : events) dispatch_tap_event(started.state, event);
  }
  return drain(started.state);
}

TEST(TapAutoRepeat, AReleaseAndPressAtTheSameServerTimeContinueTheHold) {
  struct Case {
    const char* what;
    std::vector<Raw> stream;
    std::vector<std::string> messages;
  };
  const std::vector<Case> cases = {
      {"held with auto-repeat, then let go",
       {{Raw::Press, kXT, 1000, 0},
        {Raw::Release, kXT, 1500, 500},
        {Raw::Press, kXT, 1500, 500},
        {Raw::Release, kXT, 1540, 540},
        {Raw::Press, kXT, 1540, 545},
        {Raw::WaitEnds, 0, 0, 600},
        {Raw::Release, kXT, 2000, 1000},
        {Raw::WaitEnds, 0, 0, 1026}},
       {kPressT, kReleaseT}},
      {"pressed again quickly: a new server time is a new press",
       {{Raw::Press, kXT, 1000, 0},
        {Raw::Release, kXT, 1100, 100},
        {Raw::Press, kXT, 1110, 110},
        {Raw::Release, kXT, 1200, 200},
        {Raw::WaitEnds, 0, 0, 300}},
       {kPressT, kReleaseT, kPressT, kReleaseT}},
      {"the press came too late to be the pair of the release",
       {{Raw::Press, kXT, 1000, 0}, {Raw::Release, kXT, 1100, 100}, {Raw::Press, kXT, 1100, 126}},
       {kPressT, kReleaseT, kPressT}},
      {"another key's press at the same time ends the hold first",
       {{Raw::Press, kXT, 1000, 0}, {Raw::Release, kXT, 1100, 100}, {Raw::Press, kXY, 1100, 100}},
       {kPressT, kReleaseT}},
      {"a release waits out its pair window, no longer",
       {{Raw::Press, kXT, 1000, 0}, {Raw::Release, kXT, 1100, 100}, {Raw::WaitEnds, 0, 0, 125}},
       {kPressT}},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(feed(c.stream), ElementsAreArray(c.messages)) << c.what;
  }
}

TEST(TapAutoRepeat, TheTapWaitsOnlyWhileAReleaseIsHeldBack) {
  X11InputTranslator translator;
  EXPECT_EQ(translator.msUntilExpiry(0), std::nullopt);
  (void)translator.keyPress(kXT, 1000, 0);
  EXPECT_EQ(translator.msUntilExpiry(0), std::nullopt);
  (void)translator.keyRelease(kXT, 1100, 100);
  EXPECT_EQ(translator.msUntilExpiry(110), 16);
  EXPECT_EQ(translator.msUntilExpiry(200), 0);
  EXPECT_EQ(translator.expire(200).count, 1u);
  EXPECT_EQ(translator.msUntilExpiry(200), std::nullopt);
  // A side button's event first delivers the key's release held back, in order.
  (void)translator.keyPress(kXT, 1300, 300);
  (void)translator.keyRelease(kXT, 1400, 400);
  const TapEvents events = translator.buttonPress(8);
  ASSERT_EQ(events.count, 2u);
  EXPECT_EQ(events.events[0].type, TapEventType::KeyUp);
  EXPECT_EQ(events.events[1].type, TapEventType::OtherMouseDown);
}

}  // namespace
}  // namespace kestrel::shell
