// The development server's demo talker, heard by real radio links: a whole transmission of
// decodable voice framed like a radio's own, and its manners on a shared channel.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

#include "integration/radio/link_probe.h"
#include "panel/audio/opus_codec.h"
#include "support/program/cad_sim_process.h"

namespace kestrel::testing {
namespace {

// One transmission as a listener heard it: the frames between a "tx_begin" and its "tx_end".
struct Heard {
  std::string begin;
  std::string end;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> frames;
};

// The first complete transmission that begins at or after log entry `from`.
std::optional<Heard> transmissionAfter(const LinkProbe& probe, size_t from) {
  for (size_t b = from; b < probe.log.size(); ++b) {
    if (!probe.log[b].starts_with("tx_begin:")) continue;
    for (size_t e = b + 1; e < probe.log.size(); ++e) {
      if (!probe.log[e].starts_with("tx_end:")) continue;
      Heard heard{probe.log[b], probe.log[e], {}};
      for (size_t i = 0; i < probe.audio.size(); ++i) {
        if (probe.audioAt[i] > b && probe.audioAt[i] <= e) heard.frames.push_back(probe.audio[i]);
      }
      return heard;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

class DemoTalkerSimTest : public ::testing::Test {
 protected:
  // A round every second: the demo is ready to talk again as soon as the channel is free.
  CadSimProcess sim{
      {"--unit", "token-a=2A31", "--unit", "token-b=2A32", "--demo-talker", "kr-demo:1"}};

  void tuneIn(LinkProbe& probe) {
    probe.link->tune("460500");
    probe.link->connect();
    ASSERT_TRUE(probe.waitForEvent("tuned:460.500"));
  }
};

TEST_F(DemoTalkerSimTest, TalksLikeARadioAndYieldsToRealUnits) {
  ASSERT_TRUE(sim.running());
  LinkProbe listener(sim.socketUrl("token-b"));
  LinkProbe unit(sim.socketUrl("token-a"));
  tuneIn(listener);
  tuneIn(unit);

  // A whole transmission, start to end, while a real unit is refused the floor in the middle.
  const size_t tunedAt = listener.log.size();
  ASSERT_TRUE(listener.waitForEvent("tx_begin:KR-DEMO"));
  const auto begunAt = LinkProbe::Clock::now();
  unit.link->txStart();
  ASSERT_TRUE(unit.waitForEvent("tx_denied:busy"));
  std::optional<Heard> demo;
  ASSERT_TRUE(
      waitFor([&] { return (demo = transmissionAfter(listener, tunedAt)).has_value(); }, 8000));
  std::cerr << "measured: demo transmission of " << demo->frames.size() << " frames lasted "
            << std::chrono::duration<double, std::milli>(LinkProbe::Clock::now() - begunAt).count()
            << " ms\n";
  EXPECT_EQ(demo->begin, "tx_begin:KR-DEMO");  // and not an emergency
  EXPECT_EQ(demo->end, R"(tx_end:"released")");
  ASSERT_GE(demo->frames.size(), 100u);  // about three seconds of 20 ms frames

  auto decoder = panel::VoiceDecoder::create(panel::linkedOpus());
  ASSERT_TRUE(decoder) << decoder.error();
  double energy = 0;
  size_t samples = 0;
  for (size_t i = 0; i < demo->frames.size(); ++i) {
    const auto& [seq, packet] = demo->frames[i];
    ASSERT_EQ(seq, i) << "frames are numbered from 0, one after another";
    const auto pcm = decoder.value().decode(packet);
    ASSERT_TRUE(pcm) << pcm.error();
    ASSERT_EQ(pcm.value().size(), 960u) << "frame " << seq;
    for (const int16_t s : pcm.value()) energy += double(s) * s;
    samples += pcm.value().size();
  }
  EXPECT_GT(std::sqrt(energy / static_cast<double>(samples)), 500.0) << "the voice is audible";

  // A real unit keeps the floor for longer than a round, and the demo never cuts in. It asks
  // as each transmission ends, until it gets in before the demo's next round.
  size_t endsSeen = 0;
  ASSERT_TRUE(waitFor(
      [&] {
        if (unit.count("tx_granted") > 0) return true;
        const size_t ends = unit.count(R"(tx_end:"released")");
        if (ends > endsSeen) unit.link->txStart();
        endsSeen = ends;
        return false;
      },
      10000));
  ASSERT_TRUE(listener.waitForEvent("tx_begin:2A31"));
  const size_t heldFromListener = listener.log.size();
  const size_t heldFromUnit = unit.log.size();
  for (uint32_t seq = 0; seq < 125; ++seq) {  // 2.5 s of speech, paced like a radio
    ASSERT_TRUE(unit.link->sendAudio(seq, std::vector<uint8_t>{0xf8, 0xff, 0xfe}));
    runLoopFor(20);
  }
  EXPECT_EQ(std::vector<std::string>(unit.log.begin() + heldFromUnit, unit.log.end()),
            std::vector<std::string>{})
      << "the talker heard nothing: no tx_end, no tx_begin";
  EXPECT_EQ(listener.log.size(), heldFromListener) << "the listener heard only the real unit";
  const auto state = nlohmann::json::parse(sim.request("GET", "/sim/state").second.toStdString());
  EXPECT_EQ(state["channels"][0]["talker"], "2A31");
  const size_t endsBefore = unit.count(R"(tx_end:"released")");
  unit.link->txStop();
  ASSERT_TRUE(waitFor([&] { return unit.count(R"(tx_end:"released")") > endsBefore; }));

  // The demo takes its turn again once the channel is free.
  ASSERT_TRUE(waitFor(
      [&] {
        return std::count(listener.log.begin() + heldFromListener, listener.log.end(),
                          "tx_begin:KR-DEMO") > 0;
      },
      5000));
  EXPECT_EQ(listener.log[heldFromListener], R"(tx_end:"released")");
}

}  // namespace
}  // namespace kestrel::testing
