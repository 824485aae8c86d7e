/*
 * Drives a pairing session by hand through a fake HTTP client, a manual clock and an in-memory
 * store. A session requests a code with a POST, announces it through onCode, then polls with GETs
 * one interval apart until a token is claimed, the code dies or the owner cancels. Nothing moves
 * unless a case answers a pending request or advances the clock, so both the order and the timing
 * of requests can be checked exactly. The last cases cover the functions that store the token and
 * name its store.
 */
#include "panel/radio/pairing/pairing_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "panel/radio/pairing/device_token.h"
#include "support/fakes/fake_http_client.h"
#include "support/fakes/manual_time.h"
#include "support/fakes/memory_key_value_store.h"

namespace kestrel::panel {
namespace {

using ::testing::ElementsAre;
using testing::FakeHttpClient;
using ::testing::IsEmpty;
using testing::ManualTime;
using testing::MemoryKeyValueStore;
using ::testing::Pair;

constexpr const char* kOrigin = "https://cad.test";

class PairingSessionTest : public ::testing::Test {
 protected:
  // The one ManualTime serves as both clock and timers, so deadlines and waits advance together.
  // Renewal after expiry is left at its default.
  PairingOptions options() {
    return PairingOptions{
        .origin = kOrigin,
        .fetchFn = &http,
        .pollIntervalMs = 1000,
        .now = &time,
        .timers = &time,
        .storage = &store,
        .onCode = [this](const std::string& code,
                         const std::string& url) { codes.emplace_back(code, url); },
        .onError = [this](const std::string& error) { errors.push_back(error); },
    };
  }

  // Assigning the new session destroys the previous one, so a loop can call this once per case
  // while the clock keeps running on.
  PairingSession& make(PairingOptions opts) {
    session = std::make_unique<PairingSession>(std::move(opts));
    return *session;
  }

  void start() {
    session->start([this](Result<std::string> r) {
      outcome.emplace(std::move(r));
      // The store is read inside the callback, which later shows whether the token had been saved
      // by the time the result was delivered.
      storedWhenDone = loadDeviceToken(&store);
    });
  }

  // Codes are requested with POST and polls are sent with GET, so the method of the newest pending
  // request tells them apart.
  bool lastRequestIsCodeRequest() const {
    return !http.pending.empty() && http.pending.back().request.method == "POST";
  }

  // Answers every poll with `pollBody` until the session asks for a new code; the time that took.
  double msUntilRenewal(const std::string& pollBody = R"({"status":"pending"})") {
    const double start = time.nowMs();
    // Time moves in steps of 100 ms, which is also the precision of the result. The guard stops
    // the loop after 10,000,000 ms of manual time if no renewal comes.
    for (int guard = 0; guard < 100000 && !lastRequestIsCodeRequest(); ++guard) {
      time.advance(100);
      // Only polls are answered here; a POST stays pending, so the loop condition sees it and the
      // caller can still answer it.
      while (!http.pending.empty() && http.pending.front().request.method == "GET") {
        http.respond(200, pollBody);
      }
    }
    return time.nowMs() - start;
  }

  // The session holds pointers to the clock, the client and the store. It is declared last, so it
  // is destroyed first, while they still exist.
  ManualTime time;
  FakeHttpClient http;
  MemoryKeyValueStore store;
  std::vector<std::pair<std::string, std::string>> codes;
  std::vector<std::string> errors;
  std::optional<Result<std::string>> outcome;
  std::optional<std::string> storedWhenDone;
  std::unique_ptr<PairingSession> session;
};

TEST_F(PairingSessionTest, RequestsCarryNoCredentialsAndAskForJson) {
  make(options());
  start();
  ASSERT_EQ(http.pending.size(), 1u);
  const HttpRequest& codeRequest = http.pending.front().request;
  EXPECT_EQ(codeRequest.method, "POST");
  EXPECT_EQ(codeRequest.url, "https://cad.test/api/radio/pair/start");
  EXPECT_THAT(codeRequest.headers, ElementsAre(Pair("Accept", "application/json")));
  EXPECT_FALSE(codeRequest.withCredentials);

  http.respond(200, R"({"code":"  AB 12/+  ","expires_in":120})");
  // Whitespace around the code is trimmed but the inner space stays, and the approval address
  // carries the same code percent-encoded.
  EXPECT_THAT(codes,
              ElementsAre(Pair("AB 12/+", "https://cad.test/radio/pair?code=AB%2012%2F%2B")));
  EXPECT_EQ(session->code(), "AB 12/+");
  EXPECT_EQ(session->approvalUrl(), "https://cad.test/radio/pair?code=AB%2012%2F%2B");
  EXPECT_TRUE(http.pending.empty());  // the first poll waits one interval

  // One millisecond short of the interval nothing may be sent; the next one brings the first poll.
  time.advance(999);
  EXPECT_TRUE(http.pending.empty());
  time.advance(1);
  ASSERT_EQ(http.pending.size(), 1u);
  const HttpRequest& poll = http.pending.front().request;
  EXPECT_EQ(poll.method, "GET");
  EXPECT_EQ(poll.url, "https://cad.test/api/radio/pair/poll?code=AB%2012%2F%2B");
  EXPECT_THAT(poll.headers, ElementsAre(Pair("Accept", "application/json")));
  EXPECT_FALSE(poll.withCredentials);
}

TEST_F(PairingSessionTest, CodeLifetimeFromTheAnswer) {
  // expires_in is in seconds and may be fractional. A value that is missing, zero, negative or not
  // a number falls back to 300 seconds.
  const std::pair<const char*, double> cases[] = {
      {R"({"code":"C1","expires_in":120})", 120000},
      {R"({"code":"C1","expires_in":2.5})", 2500},
      {R"({"code":"C1"})", 300000},
      {R"({"code":"C1","expires_in":0})", 300000},
      {R"({"code":"C1","expires_in":-30})", 300000},
      {R"({"code":"C1","expires_in":"120"})", 300000},
      {R"({"code":"C1","expires_in":null})", 300000},
  };
  for (const auto& [body, lifetimeMs] : cases) {
    SCOPED_TRACE(body);
    // Drops the renewal request left unanswered by the previous case, so that the next answer goes
    // to the new session.
    http.pending.clear();
    make(options());
    start();
    http.respond(200, body);
    // The deadline is tested before each wait: the renewal comes one interval after the first
    // poll at or past it.
    const double expected = std::ceil(lifetimeMs / 1000) * 1000 + 1000;
    // With 2.5 seconds, the polls at 1000 and 2000 are before the deadline and the one at 3000 is
    // past it, so the new request comes at 4000. With 120 seconds, the poll at 120000 is exactly
    // at the deadline and the request comes at 121000.
    EXPECT_EQ(msUntilRenewal(), expected);
    // The dead code is already gone while the request for its successor is still unanswered.
    EXPECT_FALSE(session->code());
  }
  // An unusable lifetime is replaced silently and not reported as an error.
  EXPECT_THAT(errors, IsEmpty());
}

// A lifetime beyond what the deadline arithmetic can hold must not wrap into the past: the
// code would die at once and be replaced back to back, each new code opening a browser tab.
TEST_F(PairingSessionTest, AnAbsurdLifetimeKeepsTheCodeUntilTheServerEndsIt) {
  // 1e308 was found by fuzzing: in milliseconds it lies past every clock.
  for (const char* body :
       {R"({"code":"C1","expires_in":1e300})", R"({"code":"C1","expires_in":1e308})",
        R"({"code":"C1","expires_in":18446744073709551615})"}) {
    SCOPED_TRACE(body);
    http.pending.clear();
    codes.clear();
    make(options());
    start();
    http.respond(200, body);
    EXPECT_TRUE(http.pending.empty()) << "no new code request at once";
    // Three ordinary polls in a row show that the code outlives several checks of its deadline.
    for (int poll = 0; poll < 3; ++poll) {
      time.advance(1000);
      ASSERT_EQ(http.pending.size(), 1u);
      EXPECT_EQ(http.pending.front().request.method, "GET");
      http.respond(200, R"({"status":"pending"})");
    }
    time.advance(1000);
    http.respond(404, "");
    time.advance(1000);
    EXPECT_TRUE(lastRequestIsCodeRequest()) << "a 404 still ends the code";
    // The renewal request has not been answered, so only the first code has been announced.
    EXPECT_EQ(codes.size(), 1u);
  }
}

// A server whose codes die at once, or that answers every poll with 404, gets one code request
// per interval, not a stream of them.
TEST_F(PairingSessionTest, CodesThatDieAtOnceAreRenewedOncePerInterval) {
  for (const char* body : {R"({"code":"C1","expires_in":1e-9})", R"({"code":"C1"})"}) {
    SCOPED_TRACE(body);
    http.pending.clear();
    codes.clear();
    make(options());
    start();
    std::vector<double> requestedAt;
    // Ten seconds of manual time leave room for several renewals at an interval of one second.
    const double end = time.nowMs() + 10000;
    while (time.nowMs() < end) {
      // Answers whatever is pending before the clock moves, including a request sent in reaction
      // to an answer, so back-to-back requests would be recorded with the same time.
      while (!http.pending.empty()) {
        if (http.pending.front().request.method == "POST") {
          requestedAt.push_back(time.nowMs());
          http.respond(200, body);
        } else {
          http.respond(404, "{}");
        }
      }
      time.advance(10);
    }
    // With fewer than two requests the loop below would compare nothing and pass.
    ASSERT_GE(requestedAt.size(), 2u);
    // For the second body a poll comes 1000 ms after the code, its 404 ends the code and another
    // interval follows, so the requests are 2000 ms apart.
    for (size_t i = 1; i < requestedAt.size(); ++i) {
      EXPECT_GE(requestedAt[i] - requestedAt[i - 1], 1000) << "request " << i;
    }
    EXPECT_EQ(codes.size(), requestedAt.size());
  }
}

TEST_F(PairingSessionTest, UnusableCodeAnswersAreRetriedAfterAnInterval) {
  const std::pair<int, const char*> answers[] = {
      {200, R"({"code":"   "})"}, {200, R"({"code":7})"}, {200, R"({})"},
      {200, R"(["A1"])"},         {200, "<html>"},        {503, R"({"code":"A1"})"},
  };
  make(options());
  start();
  // Each answer uses up one code request, and the next must come exactly one interval later. The
  // 503 carries a usable code in its body, yet the status alone makes it fail.
  for (const auto& [status, body] : answers) {
    ASSERT_TRUE(lastRequestIsCodeRequest());
    http.respond(status, body);
    time.advance(999);
    EXPECT_TRUE(http.pending.empty());
    time.advance(1);
  }
  // After the six answers a seventh request is pending; this one fails in transport, and its
  // message is passed on unchanged.
  http.failNext("connection refused");
  time.advance(1000);
  http.respond(200, R"({"code":"A1"})");
  EXPECT_THAT(errors, ElementsAre("pair/start returned no code", "pair/start returned no code",
                                  "pair/start returned no code", "pair/start returned no code",
                                  "pair/start returned a body that is not JSON",
                                  "pair/start returned 503", "connection refused"));
  EXPECT_THAT(codes, ElementsAre(Pair("A1", "https://cad.test/radio/pair?code=A1")));
  // Failed code requests are reported through onError only; the pairing goes on and start() has
  // not completed.
  EXPECT_FALSE(outcome);
}

TEST_F(PairingSessionTest, PollOutcomes) {
  struct Case {
    int status;
    const char* body;
    const char* clientError;  // instead of a response
    const char* expectedError;
    bool keepsPolling;
  };
  // Polling ends in a token only for the status "claimed" with a non-empty string token. Other
  // JSON, even a bare null, counts as still pending without an error, while a bad status, a body
  // that is not JSON or a transport failure is reported and polling goes on.
  const Case cases[] = {
      {200, R"({"status":"pending"})", nullptr, nullptr, true},
      {200, R"({"status":"claimed","token":""})", nullptr, nullptr, true},
      {200, R"({"status":"claimed","token":42})", nullptr, nullptr, true},
      {200, R"({"status":"approved","token":"t"})", nullptr, nullptr, true},
      {200, "null", nullptr, nullptr, true},
      {200, "not json", nullptr, "pair/poll returned a body that is not JSON", true},
      {500, "{}", nullptr, "pair/poll returned 500", true},
      {401, "{}", nullptr, "pair/poll returned 401", true},
      {0, "", "timed out", "timed out", true},
      {404, "{}", nullptr, nullptr, false},  // the code died: a new one after an interval
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    errors.clear();
    http.pending.clear();
    make(options());
    start();
    http.respond(200, R"({"code":"P1"})");
    time.advance(1000);
    ASSERT_EQ(http.pending.size(), 1u);
    if (c.clientError) {
      http.failNext(c.clientError);
    } else {
      http.respond(c.status, c.body);
    }
    if (c.expectedError) {
      EXPECT_THAT(errors, ElementsAre(c.expectedError));
    } else {
      EXPECT_THAT(errors, IsEmpty());
    }
    // Even after an error or a 404 the next request waits a full interval.
    EXPECT_TRUE(http.pending.empty());
    time.advance(1000);
    ASSERT_EQ(http.pending.size(), 1u);
    EXPECT_EQ(http.pending.front().request.method, c.keepsPolling ? "GET" : "POST");
    EXPECT_FALSE(outcome);
  }
}

TEST_F(PairingSessionTest, AClaimedTokenIsSavedBeforeStartCompletes) {
  make(options());
  start();
  http.respond(200, R"({"code":"P1"})");
  time.advance(1000);
  http.respond(200, R"({"status":"claimed","token":"device-token-1"})");
  ASSERT_TRUE(outcome);
  ASSERT_TRUE(outcome->ok());
  EXPECT_EQ(outcome->value(), "device-token-1");
  // This value was read inside the completion callback, so the token was in the store before the
  // owner heard of it.
  EXPECT_EQ(storedWhenDone, "device-token-1");
  EXPECT_FALSE(session->code());
  EXPECT_FALSE(session->approvalUrl());

  // Without a store, or with one that fails, the token still comes back.
  for (const bool failing : {false, true}) {
    outcome.reset();
    // Clears the token saved by the first pairing, or the check for an empty store at the end of
    // the loop would fail.
    store.values.clear();
    store.failWrites = failing;
    PairingOptions opts = options();
    // The first pass has no store at all; the second has one whose writes fail.
    if (!failing) opts.storage = nullptr;
    make(opts);
    start();
    http.respond(200, R"({"code":"P2"})");
    time.advance(1000);
    http.respond(200, R"({"status":"claimed","token":"device-token-2"})");
    ASSERT_TRUE(outcome && outcome->ok());
    EXPECT_EQ(outcome->value(), "device-token-2");
    EXPECT_TRUE(store.values.empty());
  }
}

TEST_F(PairingSessionTest, WithoutRenewalADeadCodeEndsThePairing) {
  for (const bool by404 : {true, false}) {
    SCOPED_TRACE(by404 ? "404" : "deadline");
    outcome.reset();
    http.pending.clear();
    PairingOptions opts = options();
    // With renewal off, a dead code completes start() with an error where it would otherwise lead
    // to a new code request.
    opts.renewOnExpiry = false;
    make(opts);
    start();
    http.respond(200, R"({"code":"E1","expires_in":3})");
    if (by404) {
      time.advance(1000);
      http.respond(404, "{}");
    } else {
      // Used here only to answer the polls past the three-second deadline. No code request
      // follows, so the helper runs until its guard stops it, and its result means nothing.
      msUntilRenewal();
    }
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->error(), "pairing code expired");
    EXPECT_TRUE(http.pending.empty());
    EXPECT_FALSE(session->code());
  }
}

TEST_F(PairingSessionTest, ASecondStartFailsAndLeavesTheFirstAlone) {
  make(options());
  start();
  std::optional<Result<std::string>> second;
  session->start([&](Result<std::string> r) { second.emplace(std::move(r)); });
  // The refusal is delivered from a timer, so a caller never has its callback run before start()
  // has returned.
  EXPECT_FALSE(second);  // never inside the call
  time.runDue();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->error(), "pairing already started");

  // The second start sent no request of its own; the pending one belongs to the first.
  EXPECT_EQ(http.pending.size(), 1u);
  http.respond(200, R"({"code":"S1"})");
  time.advance(1000);
  http.respond(200, R"({"status":"claimed","token":"tok"})");
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->value(), "tok");
}

TEST_F(PairingSessionTest, CancelEndsTheWaitWithoutAnotherRequest) {
  make(options());
  start();
  http.respond(200, R"({"code":"K1"})");
  time.advance(500);  // half-way through the wait before the first poll
  // The number of requests sent so far, compared again after the cancel to show that nothing more
  // went out.
  const size_t requests = http.history.size();
  session->cancel();
  EXPECT_TRUE(session->isCancelled());
  EXPECT_FALSE(outcome);  // never inside cancel()
  time.runDue();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->error(), "pairing cancelled");
  // A second cancel does no harm, and a minute of further time brings neither a poll nor a new
  // code.
  session->cancel();
  time.advance(60000);
  EXPECT_EQ(http.history.size(), requests);
  EXPECT_TRUE(http.pending.empty());

  // A cancelled session cannot start again.
  outcome.reset();
  // The refusal again arrives from a timer, with the same error as the cancel itself and without a
  // request.
  start();
  EXPECT_FALSE(outcome);
  time.runDue();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->error(), "pairing cancelled");
  EXPECT_EQ(http.history.size(), requests);
}

TEST_F(PairingSessionTest, CancelDuringARequestTakesEffectWhenItAnswers) {
  make(options());
  start();
  // With a request in flight, the outcome waits for its answer and is then delivered without
  // running the timers.
  session->cancel();
  http.respond(200, R"({"code":"L1"})");  // already in flight: no longer announced
  EXPECT_THAT(codes, IsEmpty());
  EXPECT_FALSE(session->code());
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->error(), "pairing cancelled");
  EXPECT_TRUE(http.pending.empty());
}

TEST_F(PairingSessionTest, TheOwnerMayDropTheSessionFromItsEvents) {
  PairingOptions opts = options();
  // Destroys the session from inside its own callback, so the session must not touch its members
  // once onCode has returned.
  opts.onCode = [this](const std::string&, const std::string&) { session.reset(); };
  make(opts);
  start();
  http.respond(200, R"({"code":"D1"})");
  EXPECT_EQ(session, nullptr);
  time.advance(10000);
  EXPECT_TRUE(http.pending.empty());
  // Dropping a session is not a cancel: the callback given to start() is not called.
  EXPECT_FALSE(outcome);
}

TEST(DeviceToken, StoreFunctions) {
  MemoryKeyValueStore store;
  EXPECT_FALSE(loadDeviceToken(&store));
  saveDeviceToken("abc", &store);
  // The key is spelled out because saved pairings depend on it; under another key their tokens
  // would no longer be found.
  EXPECT_EQ(store.values.at("kestrel.radio.device_token"), "abc");
  EXPECT_EQ(loadDeviceToken(&store), "abc");
  clearDeviceToken(&store);
  EXPECT_FALSE(loadDeviceToken(&store));

  store.values["kestrel.radio.device_token"] = "";
  EXPECT_FALSE(loadDeviceToken(&store));  // an empty value is no token

  // A valid token is put back first, so the missing result below comes from the failing read and
  // not from an empty store.
  store.values["kestrel.radio.device_token"] = "abc";
  store.failReads = true;
  EXPECT_FALSE(loadDeviceToken(&store));
  store.failWrites = true;
  saveDeviceToken("def", &store);  // failures are ignored
  clearDeviceToken(&store);

  // A null store is allowed in all three functions: loading finds no token, and saving and
  // clearing do nothing.
  EXPECT_FALSE(loadDeviceToken(nullptr));  // no store at all
  saveDeviceToken("abc", nullptr);
  clearDeviceToken(nullptr);
}

// A build pointed at another server keeps its token apart from the shipped build's, whose
// entry stays where existing pairings have it.
TEST(DeviceToken, TheStoreServiceNamesTheOriginOnlyWhenItIsNotTheDefault) {
  constexpr const char* kDefault = "https://cad.example.net";
  struct Case {
    const char* origin;
    const char* service;
  };
  // A trailing slash is trimmed both before the comparison and in the name, so two spellings of
  // one origin share an entry. Any other origin is appended to the service name.
  for (const Case& c :
       {Case{"https://cad.example.net", "net.kestrel"},
        Case{"https://cad.example.net/", "net.kestrel"},
        Case{"http://127.0.0.1:47800", "net.kestrel for http://127.0.0.1:47800"},
        Case{"https://staging.example.net/", "net.kestrel for https://staging.example.net"}}) {
    EXPECT_EQ(tokenStoreService("net.kestrel", c.origin, kDefault), c.service) << c.origin;
  }
}

}  // namespace
}  // namespace kestrel::panel
