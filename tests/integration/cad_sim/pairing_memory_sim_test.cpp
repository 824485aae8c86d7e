// The development server's pairing under a loop of code requests, as any web page can send
// them: the codes live at once are bounded, expired codes go with the tokens nobody picked up,
// and the log says a few lines a second, not one per request.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "support/program/cad_sim_process.h"

namespace kestrel::testing {
namespace {

using nlohmann::json;

json pairingState(CadSimProcess& sim) {
  const auto [status, body] = sim.request("GET", "/sim/state");
  EXPECT_EQ(status, 200);
  return json::parse(body.toStdString(), nullptr, false)["pairing"];
}

// A page elsewhere asking for a code: no admin token, its own origin.
int askForCode(CadSimProcess& sim) {
  return sim.requestWith("POST", "/api/radio/pair/start", {{"Origin", "https://elsewhere.example"}})
      .first;
}

TEST(PairingMemorySimTest, LiveCodesAreBoundedAndTheLogKeepsToAFewLinesASecond) {
  CadSimProcess sim({"--auto-approve", "--unit", "demo-token-1=DEMO-1"}, 0,
                    CadSimProcess::Log::kept);
  ASSERT_TRUE(sim.running());
  const size_t linesBefore = sim.logLines().size();
  const auto started = std::chrono::steady_clock::now();
  constexpr int kRequests = 1100;
  int issued = 0;
  int refused = 0;
  for (int i = 0; i < kRequests; ++i) {
    const int status = askForCode(sim);
    if (status == 200) ++issued;
    if (status == 429) ++refused;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(issued, 1000);
  EXPECT_EQ(refused, kRequests - 1000);
  EXPECT_EQ(pairingState(sim), json({{"live_codes", 1000}, {"tokens", 1001}}));

  // Two lines a request (issued, approved) without a limit; a burst of 20 and 5 a second with.
  const size_t lines = sim.logLines().size() - linesBefore;
  EXPECT_LE(lines, 20 + 5 * (seconds + 1) + 5) << "over " << seconds << " s";
  EXPECT_GT(lines, 0u);
}

TEST(PairingMemorySimTest, ExpiredCodesGoWithTheTokensNobodyPickedUp) {
  CadSimProcess sim({"--auto-approve", "--code-ttl", "1", "--unit", "demo-token-1=DEMO-1"});
  ASSERT_TRUE(sim.running());
  for (int i = 0; i < 200; ++i) ASSERT_EQ(askForCode(sim), 200);
  EXPECT_LE(pairingState(sim)["live_codes"].get<int>(), 200);
  runLoopFor(1100);  // every code's second is up
  ASSERT_EQ(askForCode(sim), 200);
  // The provisioned unit's token and the newest code's are all that is left.
  EXPECT_EQ(pairingState(sim), json({{"live_codes", 1}, {"tokens", 2}}));
}

}  // namespace
}  // namespace kestrel::testing
