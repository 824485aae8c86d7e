// With no Secret Service to reach, there is no token store, and pairing still completes: the
// unit keeps its token in memory until it restarts.
#include <gtest/gtest.h>

#include "panel/platform/qt/qt_http_client.h"
#include "panel/platform/qt/qt_timers.h"
#include "panel/platform/system_clocks.h"
#include "panel/radio/pairing/default_token_store.h"
#include "panel/radio/pairing/device_token.h"
#include "panel/radio/pairing/pairing_session.h"
#include "support/program/cad_sim_process.h"

namespace kestrel::testing {
namespace {

TEST(TokenStoreWithoutService, NoStoreAndPairingStillCompletes) {
  // A session bus address that leads nowhere, set before anything reaches for D-Bus.
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kestrel-test-bus");
  qtApp();
  const auto store = panel::defaultTokenStore();
  EXPECT_EQ(store, nullptr);
  EXPECT_FALSE(panel::loadDeviceToken(store.get()));

  CadSimProcess sim({"--auto-approve"});
  ASSERT_TRUE(sim.running());
  panel::QtHttpClient http;
  panel::SystemWallClock wall;
  panel::QtTimers timers;
  std::optional<Result<std::string>> outcome;
  panel::PairingSession session(panel::PairingOptions{.origin = sim.origin(),
                                                      .fetchFn = &http,
                                                      .pollIntervalMs = 200,
                                                      .now = &wall,
                                                      .timers = &timers,
                                                      .storage = store.get()});
  session.start([&](Result<std::string> r) { outcome.emplace(std::move(r)); });
  ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }, 10000));
  ASSERT_TRUE(outcome->ok());
  EXPECT_FALSE(outcome->value().empty());
}

}  // namespace
}  // namespace kestrel::testing
