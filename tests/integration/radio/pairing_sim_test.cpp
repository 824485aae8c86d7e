// PairingSession on the real Qt HTTP client against the real development CAD server, and the
// token it brings opening the radio socket.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include "integration/radio/link_probe.h"
#include "panel/platform/qt/qt_http_client.h"
#include "panel/platform/system_clocks.h"
#include "panel/radio/endpoints.h"
#include "panel/radio/pairing/device_token.h"
#include "panel/radio/pairing/pairing_session.h"
#include "support/fakes/memory_key_value_store.h"
#include "support/program/cad_sim_process.h"

namespace kestrel::testing {
namespace {

using panel::ConnectionState;
using ::testing::SizeIs;

// One pairing on the real facilities, recording what it reports.
class PairingRun {
  // The facilities first: they must outlive the session.
  QCoreApplication& app_ = qtApp();
  panel::QtHttpClient http_;
  panel::SystemWallClock wall_;
  panel::QtTimers timers_;

 public:
  // Starts pairing at once: the session gets pointers to this object's own client, clock and
  // timers, and its callbacks write into the members below. They capture `this`, so the object
  // must stay where it was built. Nothing moves on until the test runs the event loop, as
  // waitForOutcome does.
  explicit PairingRun(const std::string& origin, panel::KeyValueStore* storage = nullptr,
                      double pollIntervalMs = 200, panel::QtHttpClientOptions http = {})
      : http_(http) {
    session = std::make_unique<panel::PairingSession>(panel::PairingOptions{
        .origin = origin,
        .fetchFn = &http_,
        .pollIntervalMs = pollIntervalMs,
        .now = &wall_,
        .timers = &timers_,
        .storage = storage,
        .onCode = [this](const std::string& code,
                         const std::string& url) { codes.emplace_back(code, url); },
        .onError = [this](const std::string& error) { errors.push_back(error); },
    });
    session->start([this](Result<std::string> r) { outcome.emplace(std::move(r)); });
  }

  // Runs the event loop until the session has reported its end, success or failure alike. False
  // means the time ran out and `outcome` is still empty, so a test asserts on this before reading
  // it.
  bool waitForOutcome(int timeoutMs = 10000) {
    return waitFor([&] { return outcome.has_value(); }, timeoutMs);
  }

  std::unique_ptr<panel::PairingSession> session;
  // Each code with its approval page, in the order reported; a renewed code is appended, so the
  // first entry stays the oldest.
  std::vector<std::pair<std::string, std::string>> codes;
  std::vector<std::string> errors;
  // Empty while pairing goes on; then the token, or the error that ended it.
  std::optional<Result<std::string>> outcome;
};

// A browser: cookies kept between requests, form posts with the page's origin.
class Browser {
 public:
  std::pair<int, QString> get(const std::string& url) { return send("GET", url, {}); }
  std::pair<int, QString> postForm(const std::string& url, const QUrlQuery& form,
                                   const std::string& origin) {
    return send("POST", url, form.toString(QUrl::FullyEncoded).toUtf8(), origin);
  }

 private:
  // Sends one request and waits for it on the event loop, then returns the HTTP status and the
  // body. The status is 0 when no HTTP answer came, since the attribute is then unset.
  std::pair<int, QString> send(const QByteArray& method, const std::string& url,
                               const QByteArray& body, const std::string& origin = "") {
    QNetworkRequest request(QUrl(QString::fromStdString(url)));
    if (method == "POST") {
      request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
      request.setRawHeader("Origin", QByteArray::fromStdString(origin));
      // Stays the same even when the caller passes a foreign origin, so such a post differs from
      // an accepted one in its Origin header alone.
      request.setRawHeader("Sec-Fetch-Site", "same-origin");
    }
    // The caller owns a reply from the network manager, hence the unique_ptr.
    std::unique_ptr<QNetworkReply> reply(network_.sendCustomRequest(request, method, body));
    waitFor([&] { return reply->isFinished(); });
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
            QString::fromUtf8(reply->readAll())};
  }

  QCoreApplication& app_ = qtApp();
  // Holds this browser's cookies in its own jar, so two Browser objects share no session.
  QNetworkAccessManager network_;
};

// Reads a field's value out of the page: `name="csrf" value="ab1"` gives `ab1`. The two attributes
// must stand in this order with one space between them; otherwise the result is an empty string.
// `name` goes into the pattern unescaped, so it must hold no regex characters.
QString hiddenField(const QString& html, const QString& name) {
  const QRegularExpression pattern("name=\"" + name + "\" value=\"([^\"]*)\"");
  return pattern.match(html).captured(1);
}

panel::OptionalLocation servedFrom(const CadSimProcess& sim) {
  return panel::PageLocation{"http:", "127.0.0.1", sim.origin()};
}

TEST(PairingSimTest, AutoApprovedPairingGivesATokenThatOpensTheRadio) {
  CadSimProcess sim({"--auto-approve"});
  ASSERT_TRUE(sim.running());
  panel::testing::MemoryKeyValueStore store;
  PairingRun pairing(sim.origin(), &store);
  ASSERT_TRUE(pairing.waitForOutcome());
  ASSERT_TRUE(pairing.outcome->ok()) << pairing.outcome->error();
  const std::string token = pairing.outcome->value();
  // The token reported to the caller must also be the one saved in the store.
  EXPECT_EQ(panel::loadDeviceToken(&store), token);
  ASSERT_THAT(pairing.codes, SizeIs(1));
  // The whole code must match: two groups of four, without the digits 0 and 1. `AB2C-9XYZ` fits,
  // `AB1C-9XYZ` does not.
  EXPECT_THAT(pairing.codes[0].first, ::testing::MatchesRegex("[A-Z2-9]{4}-[A-Z2-9]{4}"));
  EXPECT_EQ(pairing.codes[0].second,
            sim.origin() + "/radio/pair?code=" + panel::percentEncode(pairing.codes[0].first));
  EXPECT_TRUE(pairing.errors.empty());

  // The claim is handed out once.
  EXPECT_EQ(sim.request("GET", "/api/radio/pair/poll?code=" + pairing.codes[0].first).first, 404);

  LinkProbe link(panel::radioSocketUrl(token, servedFrom(sim)));
  // Tuned before connecting: the wait below succeeds only if the link remembers the channel until
  // its socket is open.
  link.link->tune("460500");
  link.link->connect();
  ASSERT_TRUE(link.waitForEvent("tuned:460.500"));
}

TEST(PairingSimTest, ApprovedInTheBrowserThroughTheForm) {
  CadSimProcess sim;
  ASSERT_TRUE(sim.running());
  PairingRun pairing(sim.origin());
  ASSERT_TRUE(waitFor([&] { return !pairing.codes.empty(); }));
  const auto [code, approvalUrl] = pairing.codes[0];

  Browser browser;
  const auto [status, page] = browser.get(approvalUrl);
  ASSERT_EQ(status, 200);
  EXPECT_TRUE(page.contains(QString::fromStdString(code)));
  QUrlQuery form;
  form.addQueryItem("code", hiddenField(page, "code"));
  // The csrf value is known only from the page, so the form cannot be filled in without fetching
  // it first.
  form.addQueryItem("csrf", hiddenField(page, "csrf"));
  // Lower case on purpose: the checks below expect the server to answer with `2A31`.
  form.addQueryItem("callsign", "2a31");

  // A post from another site, or one that skipped the page, approves nothing.
  Browser stranger;
  // The stranger sends the right fields, csrf value included, and the right origin; it lacks only
  // the cookies the first browser got with the page.
  EXPECT_EQ(stranger.postForm(sim.origin() + "/radio/pair", form, sim.origin()).first, 403);
  EXPECT_EQ(browser.postForm(sim.origin() + "/radio/pair", form, "http://evil.example").first, 403);
  // Three poll intervals of 200 ms, time enough for a wrongly granted approval to reach the
  // session.
  runLoopFor(600);
  EXPECT_FALSE(pairing.outcome);

  const auto [approved, result] =
      browser.postForm(sim.origin() + "/radio/pair", form, sim.origin());
  ASSERT_EQ(approved, 200);
  EXPECT_TRUE(result.contains("2A31"));
  ASSERT_TRUE(pairing.waitForOutcome());
  ASSERT_TRUE(pairing.outcome->ok());

  // The browser's session and the unit's token both name the approved callsign.
  const auto [meStatus, me] = browser.get(sim.origin() + "/api/me");
  EXPECT_EQ(meStatus, 200);
  EXPECT_EQ(nlohmann::json::parse(me.toStdString())["callsign"], "2A31");
  EXPECT_EQ(stranger.get(sim.origin() + "/api/me").first, 401);

  LinkProbe link(panel::radioSocketUrl(pairing.outcome->value(), servedFrom(sim)));
  link.link->connect();
  // The simulator is asked for its units only once the socket is open, because `units[0]` must
  // already be there.
  ASSERT_TRUE(link.waitForState(ConnectionState::open));
  const auto state = nlohmann::json::parse(sim.request("GET", "/sim/state").second.toStdString());
  EXPECT_EQ(state["units"][0]["callsign"], "2A31");

  // An unknown code gets a clear page, not a form.
  const auto [unknownStatus, unknownPage] = browser.get(sim.origin() + "/radio/pair?code=NOPE");
  EXPECT_EQ(unknownStatus, 404);
  EXPECT_TRUE(unknownPage.contains("unknown or has expired"));
}

TEST(PairingSimTest, AnExpiredCodeIsRenewed) {
  CadSimProcess sim({"--code-ttl", "1"});
  ASSERT_TRUE(sim.running());
  PairingRun pairing(sim.origin(), nullptr, 300);
  ASSERT_TRUE(waitFor([&] { return pairing.codes.size() >= 2; }, 6000));
  EXPECT_NE(pairing.codes[0].first, pairing.codes[1].first);
  EXPECT_TRUE(pairing.errors.empty());  // a dead code is not a failure

  // Nobody approves a code here, so the test ends the session itself; cancelling reports through
  // the same callback, as an error.
  pairing.session->cancel();
  ASSERT_TRUE(pairing.waitForOutcome());
  EXPECT_EQ(pairing.outcome->error(), "pairing cancelled");
}

TEST(PairingSimTest, PairingWaitsOutAServerThatIsDown) {
  CadSimProcess sim({"--auto-approve"});
  ASSERT_TRUE(sim.running());
  sim.stop();
  PairingRun pairing(sim.origin(), nullptr, 200);
  // Three errors show that the session goes on retrying after a failure, not just once.
  ASSERT_TRUE(waitFor([&] { return pairing.errors.size() >= 3; }));
  EXPECT_FALSE(pairing.outcome);
  ASSERT_TRUE(sim.restart());
  ASSERT_TRUE(pairing.waitForOutcome());
  ASSERT_TRUE(pairing.outcome->ok());
  // The failed attempts brought no code; the only one dates from after the restart.
  EXPECT_THAT(pairing.codes, SizeIs(1));
}

TEST(PairingSimTest, AServerThatNeverAnswersCannotStallPairing) {
  // The application must exist before the server below; the one PairingRun asks for would come too
  // late.
  QCoreApplication& app = qtApp();
  (void)app;
  QTcpServer silent;  // accepts, reads, and never answers
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  // Declared after `silent` so that it is destroyed first: the sockets are also children of the
  // server, which would otherwise delete them before their unique_ptrs do.
  std::vector<std::unique_ptr<QTcpSocket>> held;
  QObject::connect(&silent, &QTcpServer::newConnection, [&] {
    while (silent.hasPendingConnections()) held.emplace_back(silent.nextPendingConnection());
  });

  PairingRun pairing("http://127.0.0.1:" + std::to_string(silent.serverPort()), nullptr, 100,
                     panel::QtHttpClientOptions{.transferTimeoutMs = 300});
  // The second error proves that a timed-out request is followed by another.
  ASSERT_TRUE(waitFor([&] { return pairing.errors.size() >= 2; }));
  EXPECT_EQ(pairing.errors[0], "no answer within 300 ms");
  EXPECT_FALSE(pairing.outcome);
}

}  // namespace
}  // namespace kestrel::testing
