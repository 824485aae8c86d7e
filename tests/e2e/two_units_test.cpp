// Two radios talking through the development CAD server: each unit assembled as the program
// assembles it, on its own real-time virtual audio devices, pairing by itself (the server
// approves every code), all on one Qt event loop.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>

#include "support/audio/loudness.h"
#include "support/audio/speech_like.h"
#include "support/program/cad_sim_process.h"
#include "support/program/radio_unit.h"

namespace kestrel::panel {
namespace {

using ::testing::ElementsAre;
using testing::loudnessEnvelope;
using testing::pearson;
using testing::RadioUnit;

constexpr size_t kRate = 48000;

struct Match {
  double correlation = -1;
  double delayMs = 0;
};

// The best envelope correlation of `heard` with `said` over delays up to `maxDelayMs`,
// comparing `said` from `fromMs` for `lengthMs` (away from the edges of the speech).
Match bestMatch(const std::vector<float>& said, const std::vector<float>& heard, int fromMs,
                int lengthMs, int maxDelayMs) {
  const std::vector<double> s = loudnessEnvelope(said), h = loudnessEnvelope(heard);
  const size_t from = size_t(fromMs) / 5, length = size_t(lengthMs) / 5;
  Match best;
  for (size_t lag = 0; lag <= size_t(maxDelayMs) / 5 && from + lag + length <= h.size(); ++lag) {
    const double c =
        pearson(std::span(s).subspan(from, length), std::span(h).subspan(from + lag, length));
    if (c > best.correlation) best = {c, double(lag) * 5};
  }
  return best;
}

// Speech in "words" of uneven length with pauses between them, so that its loudness lines up
// with a delayed copy at one delay only (the syllables alone repeat every 244 ms).
std::vector<float> words() {
  std::vector<float> x = testing::speechLike(2 * kRate);
  const std::vector<std::pair<int, int>> spokenMs = {
      {0, 310}, {420, 880}, {1010, 1150}, {1390, 2000}};
  for (size_t i = 0; i < x.size(); ++i) {
    const int t = int(i * 1000 / kRate);
    const bool spoken = std::any_of(spokenMs.begin(), spokenMs.end(),
                                    [&](auto w) { return t >= w.first && t < w.second; });
    if (!spoken) x[i] = 0;
  }
  return x;
}

double peakRms(std::span<const float> x) {
  double peak = 0;
  for (double e : loudnessEnvelope(x)) peak = std::max(peak, e);
  return peak;
}

template <class Screen>
const Screen& as(const ScreenState& state) {
  return std::get<Screen>(state);
}

class TwoUnits : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim_.running());
    a_.start();
    b_.start();
    // Both pair by themselves, link, tune the first preset and learn their callsigns.
    auto ready = [](const ScreenState& s) {
      const auto& idle = as<IdleScreen>(s);
      return idle.tuned.freq_khz == 460500 && idle.callsign != "UNIT";
    };
    ASSERT_TRUE(a_.waitFor("idle", ready, 15000)) << "A shows " << a_.kind();
    ASSERT_TRUE(b_.waitFor("idle", ready, 15000)) << "B shows " << b_.kind();
    callsignA_ = as<IdleScreen>(a_.screen()).callsign;
    callsignB_ = as<IdleScreen>(b_.screen()).callsign;
  }

  kestrel::testing::CadSimProcess sim_{{"--auto-approve"}};
  RadioUnit a_{sim_.origin()};
  RadioUnit b_{sim_.origin()};
  std::string callsignA_, callsignB_;
};

TEST_F(TwoUnits, PairAndTuneTheFirstPresetEachUnderItsOwnCallsign) {
  for (RadioUnit* unit : {&a_, &b_}) {
    EXPECT_THAT(unit->kindsSince(0), ElementsAre("pairing", "linking", "idle"));
    EXPECT_EQ(as<IdleScreen>(unit->screen()).tuned.label, "PH1 COMM");
    EXPECT_EQ(unit->tokens().values.count("kestrel.radio.device_token"), 1u);
  }
  const std::regex autoCallsign("AUTO[0-9]+");
  EXPECT_TRUE(std::regex_match(callsignA_, autoCallsign)) << callsignA_;
  EXPECT_TRUE(std::regex_match(callsignB_, autoCallsign)) << callsignB_;
  EXPECT_NE(callsignA_, callsignB_);
}

TEST_F(TwoUnits, WhatOneSaysTheOtherHearsAndAKeyUpMeanwhileIsRefusedAsBusy) {
  a_.controller().onPttToggle();
  ASSERT_TRUE(a_.waitFor("tx")) << "A shows " << a_.kind();
  ASSERT_TRUE(
      b_.waitFor("rx", [&](const ScreenState& s) { return as<RxScreen>(s).speaker == callsignA_; }))
      << "B shows " << b_.kind();
  EXPECT_FALSE(as<RxScreen>(b_.screen()).emergency);

  // A's microphone hears two seconds of speech; B's speaker is listened to from then on.
  const std::vector<float> said = words();
  (void)b_.takeOutput();
  a_.device().queueInput(said);
  std::vector<float> heard;
  ASSERT_TRUE(kestrel::testing::waitFor(
      [&] {
        std::vector<float> more = b_.takeOutput();
        heard.insert(heard.end(), more.begin(), more.end());
        return heard.size() >= said.size() + kRate * 6 / 10;
      },
      10000));
  const Match match = bestMatch(said, heard, 0, 2000, 600);
  std::printf("B's output against A's microphone: envelope correlation %.3f at %.0f ms\n",
              match.correlation, match.delayMs);
  EXPECT_GT(match.correlation, 0.7);
  EXPECT_GT(peakRms(heard), 0.02) << "B's speaker plays it at a hearable level";

  // B keys while A talks: the server refuses, B says so for 1500 ms and goes back to A.
  b_.controller().onPttToggle();
  ASSERT_TRUE(b_.waitFor("denied")) << "B shows " << b_.kind();
  const double deniedAt = b_.screens().back().atMs;
  EXPECT_EQ(as<DeniedScreen>(b_.screen()).reason, "busy");
  const LcdBody body = renderScreen(b_.screen()).body;
  ASSERT_TRUE(std::holds_alternative<MainLine>(body));
  EXPECT_EQ(std::get<MainLine>(body).text, "BUSY");
  EXPECT_FALSE(b_.controller().view().ptt);
  ASSERT_TRUE(b_.waitFor("rx", 4000)) << "B shows " << b_.kind();
  const double shownMs = b_.screens().back().atMs - deniedAt;
  EXPECT_GE(shownMs, 1450);
  EXPECT_LT(shownMs, 2500);
  EXPECT_EQ(a_.kind(), "tx") << "A talks on undisturbed";

  // A releases: both back to idle.
  const size_t aFrom = a_.screens().size(), bFrom = b_.screens().size();
  a_.controller().onPttToggle();
  ASSERT_TRUE(a_.waitFor("idle")) << "A shows " << a_.kind();
  ASSERT_TRUE(b_.waitFor("idle")) << "B shows " << b_.kind();
  // A's key goes dark at once; A is on the air until the server's "tx_end".
  EXPECT_THAT(a_.kindsSince(aFrom), ElementsAre("tx", "idle"));
  EXPECT_THAT(b_.kindsSince(bFrom), ElementsAre("idle"));
  EXPECT_FALSE(a_.controller().view().ptt);
}

TEST_F(TwoUnits, AnEmergencyIsAcknowledgedWithThePanicCueAndMarksTheUnitsTransmissions) {
  (void)a_.takeOutput();
  a_.controller().onEmergencyActivate();
  ASSERT_TRUE(a_.waitFor("emergency")) << "A shows " << a_.kind();
  const auto& emergency = as<EmergencyScreen>(a_.screen());
  EXPECT_TRUE(emergency.cadNotified);
  EXPECT_EQ(emergency.callsign, callsignA_);
  EXPECT_TRUE(a_.controller().view().emergencyLamp);

  // The panic cue plays on A's own speaker.
  std::vector<float> heard;
  const bool cue = kestrel::testing::waitFor(
      [&] {
        std::vector<float> more = a_.takeOutput();
        heard.insert(heard.end(), more.begin(), more.end());
        return peakRms(heard) > 0.05;
      },
      5000);
  std::printf("A's output after the acknowledgement: peak 5 ms level %.3f\n", peakRms(heard));
  EXPECT_TRUE(cue);

  // Every transmission of A's now reaches B marked as an emergency.
  a_.controller().onPttToggle();
  EXPECT_TRUE(b_.waitFor("rx",
                         [&](const ScreenState& s) {
                           return as<RxScreen>(s).speaker == callsignA_ &&
                                  as<RxScreen>(s).emergency;
                         }))
      << "B shows " << b_.kind();
  EXPECT_TRUE(b_.controller().view().emergencyLamp);
  EXPECT_EQ(a_.kind(), "emergency") << "the emergency covers A's own transmission";
  a_.controller().onPttToggle();
  EXPECT_TRUE(b_.waitFor("idle")) << "B shows " << b_.kind();
}

TEST_F(TwoUnits, ATokenTheServerRefusesSendsTheUnitBackToPairing) {
  const std::string oldToken = a_.tokens().values.at("kestrel.radio.device_token");
  const size_t aFrom = a_.screens().size(), bFrom = b_.screens().size();

  const auto [status, body] =
      sim_.request("POST", "/sim/close?callsign=" + callsignA_ + "&code=4401");
  ASSERT_EQ(status, 200);
  EXPECT_EQ(body.trimmed(), R"({"affected":1})");

  // A forgets its token and pairs anew; the server approves the new code under a new callsign.
  ASSERT_TRUE(a_.waitFor(
      "idle",
      [&](const ScreenState& s) {
        const auto& idle = as<IdleScreen>(s);
        return idle.callsign != callsignA_ && idle.callsign != "UNIT";
      },
      15000))
      << "A shows " << a_.kind();
  const std::vector<std::string> kinds = a_.kindsSince(aFrom);
  EXPECT_THAT(kinds, ElementsAre("pairing", "linking", "idle"));
  EXPECT_NE(a_.tokens().values.at("kestrel.radio.device_token"), oldToken);
  EXPECT_THAT(b_.kindsSince(bFrom), ::testing::IsEmpty()) << "B is not disturbed";
}

}  // namespace
}  // namespace kestrel::panel
