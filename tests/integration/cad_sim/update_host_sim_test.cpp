// The development server as update host: what it publishes, and the panel's own update check
// reading it over real HTTP.
#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <nlohmann/json.hpp>

#include "panel/platform/qt/qt_http_client.h"
#include "panel/platform/qt/qt_timers.h"
#include "panel/ui/controller/update_check.h"
#include "support/program/cad_sim_process.h"

namespace kestrel::testing {
namespace {

using panel::UpdateNotice;

// The Linux check against `host`, on the real HTTP client; what it completed with.
std::optional<UpdateNotice> checkAgainst(const std::string& host) {
  // The Qt application comes first because the HTTP client and timers below work through its event
  // loop.
  qtApp();
  panel::QtHttpClient http;
  panel::QtTimers timers;
  // The options only refer to `http` and `timers`, so both are declared earlier and outlive the
  // wait below.
  panel::UpdateCheckOptions options{
      .updateHost = host,
      .mac = false,
      .fetch =
          [&http](const std::string& url, Completion<panel::LatestVersionReply> done) {
            http.fetch({.method = "GET", .url = url, .headers = {{"Cache-Control", "no-cache"}}},
                       [done = std::move(done)](Result<panel::HttpResponse> r) {
                         // Only a failed request becomes an error. Any HTTP status goes on with
                         // its body for the check to judge.
                         if (!r) return done(fail(r.error()));
                         done(panel::LatestVersionReply{r.value().status, r.value().body});
                       });
          },
      .timers = &timers,
  };
  // The outer optional tells whether the check completed, the inner one whether it produced a
  // notice.
  std::optional<std::optional<UpdateNotice>> result;
  panel::checkForUpdate(options, [&](Result<std::optional<UpdateNotice>> r) {
    // Both branches give an optional notice, so even "no notice" fills the outer optional and ends
    // the wait. An error is recorded as no notice too.
    result = r ? r.value() : std::nullopt;
  });
  EXPECT_TRUE(waitFor([&] { return result.has_value(); }));
  return result.value_or(std::nullopt);
}

TEST(UpdateHostSimTest, PublishesTheLatestVersionForEveryPlatform) {
  CadSimProcess sim({"--latest-version", "99.1.0"});
  ASSERT_TRUE(sim.running());

  QNetworkAccessManager network;
  // Declared after the network manager, so the reply is destroyed before it.
  std::unique_ptr<QNetworkReply> reply(
      network.get(QNetworkRequest(QUrl(QString::fromStdString(sim.origin() + "/version/latest")))));
  ASSERT_TRUE(waitFor([&] { return reply->isFinished(); }));
  EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
  EXPECT_EQ(reply->header(QNetworkRequest::ContentTypeHeader).toString(), "application/json");
  // The body is compared byte for byte, so key order and spacing count as well as the values.
  EXPECT_EQ(reply->readAll(), R"({"macos":{"version":"99.1.0"},"linux":{"version":"99.1.0"}})");

  EXPECT_EQ(checkAgainst(sim.origin()), (UpdateNotice{"99.1.0", false}));
}

TEST(UpdateHostSimTest, ByDefaultPublishesTheAppsOwnVersionSoNoNoticeAppears) {
  CadSimProcess sim;
  ASSERT_TRUE(sim.running());
  const auto [status, body] = sim.request("GET", "/version/latest");
  ASSERT_EQ(status, 200);
  EXPECT_EQ(nlohmann::json::parse(body.toStdString())["linux"]["version"], *panel::getAppVersion());
  // The published version equals the app's own, so the check completes with an empty notice. A
  // check that never completes fails inside checkAgainst instead.
  EXPECT_EQ(checkAgainst(sim.origin()), std::nullopt);
}

}  // namespace
}  // namespace kestrel::testing
