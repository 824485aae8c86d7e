// RadioLink on the real Qt socket against the real development CAD server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iostream>

#include "integration/radio/link_probe.h"
#include "support/program/cad_sim_process.h"

namespace kestrel::testing {
namespace {

using panel::ConnectionState;
using ::testing::ElementsAre;

double msBetween(LinkProbe::Clock::time_point a, LinkProbe::Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// The time from the last "closed" to the "open" that followed it.
double lastReconnectMs(const LinkProbe& probe) {
  // Each open is paired with the nearest closed before it, so with closed at 100 ms, connecting at
  // 600 and open at 620 the result is 520. With no such pair, or an empty list, the result is -1.
  const auto& s = probe.states;
  // The test comes before the decrement, so the unsigned index runs from the last entry down to 0
  // without wrapping, and an empty list is skipped.
  for (size_t i = s.size(); i-- > 0;) {
    if (s[i].state != ConnectionState::open) continue;
    for (size_t j = i; j-- > 0;) {
      if (s[j].state == ConnectionState::closed) return msBetween(s[j].at, s[i].at);
    }
  }
  return -1;
}

class RadioLinkSimTest : public ::testing::Test {
 protected:
  // GoogleTest builds the fixture anew for each test, so each gets its own server. As a member it
  // also outlives the probes, which are locals of the test bodies. The unit arguments tie a socket
  // token to the callsign seen in events.
  CadSimProcess sim{{"--unit", "token-a=2A31", "--unit", "token-b=2A32", "--tot-seconds", "2"}};
};

TEST_F(RadioLinkSimTest, TunesAndIsTold) {
  ASSERT_TRUE(sim.running());
  LinkProbe a(sim.socketUrl("token-a"));
  a.link->tune("460500");  // remembered while closed, sent on open
  a.link->connect();
  ASSERT_TRUE(a.waitForEvent("tuned:460.500"));
  // The digits-only request comes back as the server's own form, "460.500" beside the number
  // 460500, so the whole struct is compared once here.
  EXPECT_EQ(a.tuned.back(), (panel::TunedChannel{"460.500", 460500, "PH1 COMM", false, true}));
  a.link->tune("460.125");
  ASSERT_TRUE(a.waitForEvent("tuned:460.125"));
  EXPECT_EQ(a.tuned.back().label, "ODNR TAC");
  a.link->tune("46050");
  ASSERT_TRUE(a.waitForEvent("tune_rejected:not a frequency"));
  EXPECT_EQ(a.link->tunedTo(), "46050");  // what was asked, even if refused
}

TEST_F(RadioLinkSimTest, TwoUnitsShareTheFloorAndTheAudio) {
  ASSERT_TRUE(sim.running());
  LinkProbe a(sim.socketUrl("token-a"));
  LinkProbe b(sim.socketUrl("token-b"));
  // Both units must be confirmed on the channel before either asks for the floor, or b could miss
  // the start of a's transmission.
  for (LinkProbe* p : {&a, &b}) {
    p->link->tune("460500");
    p->link->connect();
    ASSERT_TRUE(p->waitForEvent("tuned:460.500"));
  }

  a.link->txStart();
  ASSERT_TRUE(a.waitForEvent("tx_granted"));
  ASSERT_TRUE(b.waitForEvent("tx_begin:2A31"));
  // The two waits above prove that a already holds the floor, so this refusal doesn't depend on
  // timing.
  b.link->txStart();
  ASSERT_TRUE(b.waitForEvent("tx_denied:busy"));

  std::vector<std::vector<uint8_t>> sent;
  for (uint32_t seq = 0; seq < 60; ++seq) {
    // Sizes vary between 1 and 200 bytes: seq 0 gives 1, seq 1 gives 38, seq 6 gives 23 (222 % 200
    // + 1).
    std::vector<uint8_t> packet(1 + (seq * 37) % 200);
    // Values wrap at 256, and neighbouring packets start 7 apart, so a swapped or damaged packet
    // shows up in the comparison.
    for (size_t i = 0; i < packet.size(); ++i) packet[i] = static_cast<uint8_t>(seq * 7 + i);
    sent.push_back(packet);
    ASSERT_TRUE(a.link->sendAudio(seq, packet));
  }
  ASSERT_TRUE(b.link->sendAudio(0, std::vector<uint8_t>{9, 9}));  // not the talker: dropped
  // Sending returns before the other side has heard anything. The fatal assertion also keeps the
  // indexing below within bounds.
  ASSERT_TRUE(waitFor([&] { return b.audio.size() >= sent.size(); }));
  for (uint32_t seq = 0; seq < sent.size(); ++seq) {
    EXPECT_EQ(b.audio[seq].first, seq);
    EXPECT_EQ(b.audio[seq].second, sent[seq]);
  }

  a.link->txStop();
  ASSERT_TRUE(a.waitForEvent(R"(tx_end:"released")"));
  ASSERT_TRUE(b.waitForEvent(R"(tx_end:"released")"));
  EXPECT_TRUE(a.audio.empty());
  // Counted again after the transmission has ended, so an extra packet arriving late would be
  // noticed too.
  EXPECT_EQ(b.audio.size(), sent.size());
}

TEST_F(RadioLinkSimTest, AnAbortedSocketReconnectsAndRetunes) {
  ASSERT_TRUE(sim.running());
  LinkProbe a(sim.socketUrl("token-a"));
  a.link->connect();
  ASSERT_TRUE(a.waitForState(ConnectionState::open));
  // The only tune call in this test; later confirmations must come from the link repeating the
  // request by itself.
  a.link->tune("461125");
  ASSERT_TRUE(a.waitForEvent("tuned:461.125"));

  for (int round = 1; round <= 3; ++round) {
    // Taken before the abort, so even a very quick reopening counts as new.
    const size_t opensBefore = a.count("state:open");
    ASSERT_EQ(sim.request("POST", "/sim/close?callsign=2A31&mode=abort").first, 200);
    ASSERT_TRUE(waitFor([&] { return a.count("state:open") > opensBefore; }));
    // The first tune gave one confirmation and each reopening adds one, so round 1 expects 2 and
    // round 3 expects 4.
    ASSERT_TRUE(
        waitFor([&] { return a.count("tuned:461.125") == static_cast<size_t>(round + 1); }));
    std::cerr << "measured: abort -> open again after " << lastReconnectMs(a) << " ms\n";
  }
  const auto state = nlohmann::json::parse(sim.request("GET", "/sim/state").second.toStdString());
  // One entry after three aborts means the server kept no leftover unit from a dead socket.
  ASSERT_EQ(state["units"].size(), 1u);
  EXPECT_EQ(state["units"][0]["channel"], "461.125");
  EXPECT_EQ(a.count("auth_failure"), 0u);
}

// The server answers the link's pings: a quiet channel is not taken for a cut.
TEST_F(RadioLinkSimTest, AQuietLinkStaysUpOnPongs) {
  ASSERT_TRUE(sim.running());
  LinkProbe a(sim.socketUrl("token-a"),
              panel::RadioLinkOptions{.livenessIntervalMs = 200, .livenessTimeoutMs = 1000});
  a.link->connect();
  ASSERT_TRUE(a.waitForState(ConnectionState::open));
  // Ten intervals with nothing but pings on the wire; without the pongs the link would drop
  // after about six.
  EXPECT_FALSE(waitFor([&] { return a.count("state:closed") > 0; }, 2000));
  // A round trip shows the socket still carries messages both ways, beyond merely being reported
  // open.
  a.link->tune("460500");
  EXPECT_TRUE(a.waitForEvent("tuned:460.500"));
}

TEST_F(RadioLinkSimTest, ARefusedTokenStopsTheLink) {
  ASSERT_TRUE(sim.running());
  LinkProbe stranger(sim.socketUrl("not-a-token"));
  stranger.link->connect();
  ASSERT_TRUE(stranger.waitForEvent("auth_failure"));

  // A unit the server turns away later, while it is up, stops too.
  LinkProbe a(sim.socketUrl("token-a"));
  a.link->connect();
  ASSERT_TRUE(a.waitForState(ConnectionState::open));
  ASSERT_EQ(sim.request("POST", "/sim/close?callsign=2A31&code=4403").first, 200);
  ASSERT_TRUE(a.waitForEvent("auth_failure"));

  runLoopFor(1500);  // longer than the first back-off delay: nothing more is tried
  // The server accepts the upgrade, then closes with 4401.
  EXPECT_THAT(stranger.log,
              ElementsAre("state:connecting", "state:open", "state:closed", "auth_failure"));
  // One connecting entry is the first attempt itself; a retry during the wait would have added a
  // second.
  EXPECT_EQ(a.count("state:connecting"), 1u);
  EXPECT_EQ(a.link->connectionState(), ConnectionState::closed);
}

TEST_F(RadioLinkSimTest, TheLinkComesBackWhenTheServerRestarts) {
  ASSERT_TRUE(sim.running());
  LinkProbe a(sim.socketUrl("token-a"));
  a.link->tune("460500");
  a.link->connect();
  ASSERT_TRUE(a.waitForEvent("tuned:460.500"));

  sim.stop();
  // Taken once the server is down; the report below uses it to leave out the first connection.
  const auto stoppedAt = LinkProbe::Clock::now();
  ASSERT_TRUE(a.waitForState(ConnectionState::closed));
  runLoopFor(2000);  // a few failed attempts: 500 ms, then 1000 ms
  ASSERT_TRUE(sim.restart());
  const auto restartedAt = LinkProbe::Clock::now();
  // The wait between attempts has grown while the server was away, so the next one may come well
  // after the restart.
  ASSERT_TRUE(a.waitForState(ConnectionState::open, 8000));
  // One confirmation from before the stop and one after the restart, with no second tune call from
  // the test.
  ASSERT_TRUE(waitFor([&] { return a.count("tuned:460.500") == 2; }));
  EXPECT_EQ(a.count("auth_failure"), 0u);

  std::cerr << "measured: server down for " << msBetween(stoppedAt, restartedAt)
            << " ms; attempts (connecting) at ms after the stop:";
  for (const auto& change : a.states) {
    if (change.state == ConnectionState::connecting && change.at > stoppedAt) {
      std::cerr << " " << static_cast<int>(msBetween(stoppedAt, change.at));
    }
  }
  std::cerr << "; open again " << msBetween(restartedAt, a.states.back().at)
            << " ms after the restart\n";
}

TEST_F(RadioLinkSimTest, ServerRulesForTheFloor) {
  ASSERT_TRUE(sim.running());
  LinkProbe a(sim.socketUrl("token-a"));
  LinkProbe b(sim.socketUrl("token-b"));
  a.link->connect();
  b.link->connect();
  ASSERT_TRUE(a.waitForState(ConnectionState::open));
  ASSERT_TRUE(b.waitForState(ConnectionState::open));

  // Open but not yet tuned, so there is no channel on which to grant the floor.
  a.link->txStart();
  ASSERT_TRUE(a.waitForEvent("tx_denied:no_channel"));

  a.link->tune("462125");  // secure; 2A31 is not admitted
  // Tuning is still confirmed on a channel the unit may not use; the refusal comes only when it
  // asks to talk.
  ASSERT_TRUE(a.waitForEvent("tuned:462.125"));
  EXPECT_TRUE(a.tuned.back().secure);
  EXPECT_FALSE(a.tuned.back().authorized);
  a.link->txStart();
  ASSERT_TRUE(a.waitForEvent("tx_denied:no_access"));

  // An emergency marks the unit's transmissions until it is cleared; the time-out ends them.
  a.link->tune("155340");
  // Written with the dot where a left it out; both must land on the same channel for b to hear a.
  b.link->tune("155.340");
  ASSERT_TRUE(a.waitForEvent("tuned:155.340"));
  ASSERT_TRUE(b.waitForEvent("tuned:155.340"));
  EXPECT_EQ(a.tuned.back().label, "");
  a.link->setEmergency(true);
  ASSERT_TRUE(a.waitForEvent(R"(emergency_ack:cad:"channel")"));
  a.link->txStart();
  ASSERT_TRUE(b.waitForEvent("tx_begin:2A31:emergency"));
  // The test never calls txStop here, so only the server's two-second limit can end the
  // transmission; 5000 ms leaves room for it.
  ASSERT_TRUE(a.waitForEvent(R"(tx_end:"timeout")", 5000));  // --tot-seconds 2
  ASSERT_TRUE(b.waitForEvent(R"(tx_end:"timeout")"));
  // No acknowledgement is awaited: both requests go over one link in order, so the clearing
  // precedes the new transmission.
  a.link->setEmergency(false);
  a.link->txStart();
  ASSERT_TRUE(b.waitForEvent("tx_begin:2A31"));

  // Re-tuning away while talking ends the transmission for everyone on the channel.
  a.link->tune("460500");
  ASSERT_TRUE(b.waitForEvent(R"(tx_end:"retuned")"));
  // The talker is told as well, although it is the one that moved away.
  ASSERT_TRUE(a.waitForEvent(R"(tx_end:"retuned")"));
}

TEST_F(RadioLinkSimTest, APlainGetOfTheSocketPathIsToldToUpgrade) {
  ASSERT_TRUE(sim.running());
  // 426 is HTTP's Upgrade Required: the path exists but speaks only WebSocket.
  EXPECT_EQ(sim.request("GET", "/radio/ws").first, 426);
}

}  // namespace
}  // namespace kestrel::testing
