/*
 * Drives a RadioLink through scripted sockets and a hand-moved clock, checking when it reconnects,
 * when it gives up on authentication, what it sends, which events it raises and how it treats a
 * silent socket. The fixture's options() wires the fake clock and socket factory into the link,
 * make() builds the link with callbacks that write to a shared log, and each test then fires
 * socket events by hand and reads the log, the socket's sent data or the pending timers. A retry
 * happens only when a test advances the clock, usually through nextDelay(). connect() has to come
 * before sockets.last(), because connecting is what creates a socket.
 */
#include "panel/radio/radio_link.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fakes/manual_time.h"
#include "support/fakes/scripted_web_socket.h"
#include "support/program/link_event_log.h"

namespace kestrel::panel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::ManualTime;
using testing::ScriptedSocketFactory;
using testing::ScriptedWebSocket;

// Nothing is dialled at this address: the factory in options() supplies scripted sockets instead.
constexpr const char* kUrl = "ws://127.0.0.1:9/radio/ws?token=t";

class RadioLinkTest : public ::testing::Test {
 protected:
  // Back-off, limits and timeouts keep their defaults here, so a test states only the option it is
  // about.
  RadioLinkOptions options() {
    RadioLinkOptions opts;
    opts.socketFactory = sockets.factory();
    opts.timers = &time;
    // The draw scales a spread of up to 20 % on top of a delay, so 0.0 leaves a 500 ms step at
    // exactly 500 while 0.5 would make it 550.
    opts.random = [] { return 0.0; };  // exact delays
    return opts;
  }

  // Each event becomes one string in the fixture's log, such as "state:open" or "auth_failure", so
  // the order across different callbacks can be checked too.
  RadioLinkEvents recordingEvents() { return testing::loggingLinkEvents(log); }

  // Builds the link without connecting it. The new link exists before the assignment destroys the
  // previous one, and since opts is taken by value the caller can change its copy and call make()
  // again.
  RadioLink& make(RadioLinkOptions opts) {
    link = std::make_unique<RadioLink>(kUrl, recordingEvents(), std::move(opts));
    return *link;
  }

  // Advances time until the link opens its next socket; the delay it waited, or -1.
  double nextDelay(double limitMs = 60000) {
    // A reconnection is recognised by a rise in the number of sockets, so the list must not be
    // cleared while this runs.
    const size_t before = sockets.count();
    const double start = time.nowMs();
    while (time.nowMs() - start < limitMs) {
      // Steps of 1 ms keep the answer exact: a retry due at 500 is seen on the 500th step, where
      // steps of 200 would report 600.
      time.advance(1);
      if (sockets.count() > before) return time.nowMs() - start;
    }
    // A real delay is at least 1, so -1 cannot be mistaken for one. The clock has moved on by the
    // whole limit by then.
    return -1;
  }

  // Searches the whole log, so a failure left from an earlier phase counts as well; tests that
  // loop clear the log first.
  bool sawAuthFailure() const {
    return std::find(log.begin(), log.end(), "auth_failure") != log.end();
  }

  // Members are destroyed in reverse order, so link goes first, while the clock it points to and
  // the log its callbacks write to still exist. Keep link last.
  ManualTime time;
  ScriptedSocketFactory sockets;
  std::vector<std::string> log;
  std::unique_ptr<RadioLink> link;
};

// Each letter is what the next socket does: F fails without reaching the server (offline, a
// refused connection), R is refused by the server (401 to the upgrade), P is answered by a
// proxy whose server is away (502), D opens and drops at once, S opens, stays open 10 s and
// then drops.
struct BackoffCase {
  const char* name;
  // An empty list is a valid setting and makes each wait 1000 ms.
  std::vector<int> backoffMs;
  // The number of refusals at which the link gives up; 0 switches the rule off, so refusals go on
  // being retried.
  int handshakeFailureLimit;
  std::string script;
  // Holds one entry fewer than script has letters, because no wait is measured after the last
  // socket: "RRRRR" has four delays.
  std::vector<double> delays;  // between consecutive sockets
  bool givesUp;
};

// Two counters are exercised separately: the back-off step, which grows on each failure of any
// kind, and the refusal count, which grows on R alone. In "RFFRR" with a limit of 3, the delays
// climb 500, 1000, 2000, 5000 across all the letters, while the refusals are the first, fourth and
// fifth, so the link gives up on the fifth.
TEST_F(RadioLinkTest, BackoffSequences) {
  const BackoffCase cases[] = {
      {"refused upgrades", DEFAULT_BACKOFF_MS, 5, "RRRRR", {500, 1000, 2000, 5000}, true},
      {"offline keeps trying and keeps the token",
       DEFAULT_BACKOFF_MS,
       5,
       "FFFFFFFF",
       {500, 1000, 2000, 5000, 10000, 10000, 10000},
       false},
      {"offline between refusals neither counts nor resets the count",
       DEFAULT_BACKOFF_MS,
       3,
       "RFFRR",
       {500, 1000, 2000, 5000},
       true},
      {"a proxy's answers while the server restarts neither count nor reset the count",
       DEFAULT_BACKOFF_MS,
       3,
       "RPPPPPPRR",
       {500, 1000, 2000, 5000, 10000, 10000, 10000, 10000},
       true},
      {"drops once, then refused",
       DEFAULT_BACKOFF_MS,
       5,
       "DRRRRR",
       {500, 1000, 2000, 5000, 10000},
       true},
      {"drops at once after every open: the back-off still grows",
       DEFAULT_BACKOFF_MS,
       5,
       "DDDDDDD",
       {500, 1000, 2000, 5000, 10000, 10000},
       false},
      {"held open 10 s each time: back to the first delay",
       DEFAULT_BACKOFF_MS,
       5,
       "SSSS",
       {500, 500, 500},
       false},
      {"rule off: the last delay repeats",
       DEFAULT_BACKOFF_MS,
       0,
       "RRRRRRRR",
       {500, 1000, 2000, 5000, 10000, 10000, 10000},
       false},
      {"a larger limit",
       DEFAULT_BACKOFF_MS,
       7,
       "RRRRRRR",
       {500, 1000, 2000, 5000, 10000, 10000},
       true},
      {"an empty list waits 1000 ms", {}, 0, "RRR", {1000, 1000}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The count has to restart at zero, since the loop below expects socket number i + 1 for
    // letter i.
    sockets.sockets.clear();
    log.clear();
    RadioLinkOptions opts = options();
    opts.backoffMs = c.backoffMs;
    opts.handshakeFailureLimit = c.handshakeFailureLimit;
    make(opts).connect();

    std::vector<double> delays;
    for (size_t i = 0; i < c.script.size(); ++i) {
      // Catches a missing reconnection as well as a surplus one. It is an ASSERT because the
      // letter would otherwise be played on the wrong socket.
      ASSERT_EQ(sockets.count(), i + 1);
      ScriptedWebSocket& socket = sockets.last();
      switch (c.script[i]) {
        case 'R':
          socket.fireRefusedUpgrade(401);
          break;
        case 'P':
          socket.fireRefusedUpgrade(502);
          break;
        case 'S':
          socket.fireOpen();
          // Staying open this long is what returns the back-off to its first step. D opens too,
          // but drops with no time passed, so its delays keep growing.
          time.advance(DEFAULT_STABLE_AFTER_MS);
          socket.fireClose(CLOSE_ABNORMAL);
          break;
        case 'D':
          socket.fireOpen();
          // D ends the way F does, with an error and then a close; only the open before them
          // differs.
          [[fallthrough]];
        default:
          socket.fireError();
          socket.fireClose(CLOSE_ABNORMAL);
      }
      if (i + 1 < c.script.size()) delays.push_back(nextDelay());
    }
    EXPECT_EQ(delays, c.delays);
    EXPECT_EQ(sawAuthFailure(), c.givesUp);
    // Giving up has to be final: no timer is left, no socket appears in a further 60 s, and the
    // state reads closed.
    if (c.givesUp) {
      EXPECT_EQ(time.pendingCount(), 0u);
      EXPECT_EQ(nextDelay(), -1);
      EXPECT_EQ(link->connectionState(), ConnectionState::closed);
    }
    // A case that does not give up ends with a retry still pending. Dropping the link here keeps
    // that retry from adding a socket to the next case's count.
    link.reset();
  }
}

TEST_F(RadioLinkTest, EachDelayIsLengthenedByTheInjectedSpread) {
  std::vector<double> draws = {0.0, 0.5, 0.999};
  RadioLinkOptions opts = options();
  // The index lives inside the lambda, hence mutable, and the modulo keeps it in range however
  // many draws the link makes.
  opts.random = [&draws, i = size_t(0)]() mutable { return draws[i++ % draws.size()]; };
  make(opts).connect();
  std::vector<double> delays;
  for (int i = 0; i < 3; ++i) {
    sockets.last().fireClose(CLOSE_ABNORMAL);
    delays.push_back(nextDelay());
  }
  EXPECT_EQ(delays, (std::vector<double>{500, 1100, 2400}));

  // Without an injected source the spread is random, within 20 % above each delay.
  opts.random = nullptr;
  make(opts).connect();
  // A new link starts at the first step again. The bounds for 500 are 500 and 600, for 5000 they
  // are 5000 and 6000.
  for (const int base : {500, 1000, 2000, 5000}) {
    sockets.last().fireClose(CLOSE_ABNORMAL);
    const double delay = nextDelay();
    EXPECT_GE(delay, base);
    EXPECT_LE(delay, base * 1.2);
  }
}

TEST_F(RadioLinkTest, ReconnectionAlternatesClosedAndConnecting) {
  make(options()).connect();
  sockets.last().fireOpen();
  sockets.last().fireClose(1000);  // a normal closure is just a drop
  // "closed" is reported at the drop, while "connecting" has to wait for the retry, so the clock
  // must move before the second socket exists.
  nextDelay();
  sockets.last().fireOpen();
  EXPECT_THAT(log, ElementsAre("state:connecting", "state:open", "state:closed", "state:connecting",
                               "state:open"));
}

// A single close with one of these codes is enough, whatever the handshake limit, and it makes no
// difference whether the socket had opened before.
TEST_F(RadioLinkTest, AuthenticationCloseCodesGiveUpAtOnce) {
  for (const int code : DEFAULT_AUTH_CLOSE_CODES) {
    for (const bool wasOpen : {false, true}) {
      SCOPED_TRACE(std::to_string(code) + (wasOpen ? " after open" : " before open"));
      log.clear();
      make(options()).connect();
      if (wasOpen) sockets.last().fireOpen();
      sockets.last().fireClose(code);
      EXPECT_TRUE(sawAuthFailure());
      // For the socket that had opened, this also shows that the liveness timer is gone, not just
      // that no retry was set.
      EXPECT_EQ(time.pendingCount(), 0u);
      EXPECT_EQ(nextDelay(), -1);
    }
  }
  // A custom list replaces the default one.
  log.clear();
  RadioLinkOptions opts = options();
  opts.authCloseCodes = {4999};
  make(opts).connect();
  // With the list replaced, 4401 is an ordinary drop and is retried. nextDelay() then brings up
  // the second socket, which is the one that receives 4999.
  sockets.last().fireClose(4401);
  EXPECT_FALSE(sawAuthFailure());
  nextDelay();
  sockets.last().fireClose(4999);
  EXPECT_TRUE(sawAuthFailure());
}

TEST_F(RadioLinkTest, ErrorThenAuthCloseOnTheSameSocketGivesUpAndCancelsTheRetry) {
  make(options()).connect();
  sockets.last().fireOpen();
  sockets.last().fireError();
  // The error alone already schedules the retry. That it is the only timer shows the liveness
  // check of the open link has stopped.
  EXPECT_EQ(time.pendingCount(), 1u);
  // The errored socket must still be listened to for its close, because only the close carries the
  // code that turns a retry into giving up.
  sockets.last().fireClose(4401);
  EXPECT_TRUE(sawAuthFailure());
  EXPECT_EQ(time.pendingCount(), 0u);
  EXPECT_EQ(nextDelay(), -1);
}

TEST_F(RadioLinkTest, ARefusedUpgradeCountsOneFailedHandshakeAndOneReconnection) {
  RadioLinkOptions opts = options();
  opts.handshakeFailureLimit = 2;
  make(opts).connect();
  sockets.last().fireRefusedUpgrade(403);  // an error, then the close that carries the status
  EXPECT_FALSE(sawAuthFailure());          // counted twice, the limit of 2 would be reached
  EXPECT_EQ(time.pendingCount(), 1u);
  EXPECT_EQ(nextDelay(), 500);
  // The second socket is left connecting, so any further socket within 60 s could only come from a
  // second retry scheduled by the same refusal.
  EXPECT_EQ(nextDelay(), -1);  // exactly one reconnection
  sockets.last().fireRefusedUpgrade(403);
  EXPECT_TRUE(sawAuthFailure());
  EXPECT_EQ(time.pendingCount(), 0u);  // the refusal cancelled the retry the error scheduled
}

// The server's Retry-After arrives with the close, after the error that scheduled the
// reconnection: it lengthens that one reconnection, within the cap, and never shortens it.
TEST_F(RadioLinkTest, ARetryAfterIsTheNextDelaysFloorWithinItsCap) {
  struct Case {
    const char* name;
    int status;
    // nullopt means the header is absent, whereas 0 is a header that asks for no wait; both end at
    // the back-off's own 500 ms.
    std::optional<int> retryAfterSeconds;
    double delay;
  };
  // The expected wait is the larger of the back-off and the capped header value. 30 s gives 30000
  // against 500, and 0 s gives 500. 2147483647 s times 1000 does not fit a 32-bit int, so that row
  // also guards the conversion to milliseconds.
  const Case cases[] = {
      {"429 asking for 30 s", 429, 30, 30000},
      {"503 asking for 30 s", 503, 30, 30000},
      {"a wait shorter than the back-off", 429, 0, 500},
      {"an hour is capped", 429, 3600, DEFAULT_MAX_RETRY_AFTER_MS},
      {"the largest number a header can give", 429, 2147483647, DEFAULT_MAX_RETRY_AFTER_MS},
      {"no Retry-After", 429, std::nullopt, 500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sockets.sockets.clear();
    log.clear();
    make(options()).connect();
    sockets.last().fireRefusedUpgrade(c.status, c.retryAfterSeconds);
    EXPECT_EQ(time.pendingCount(), 1u);
    // The wider limit leaves room for the long waits, which nextDelay() would otherwise report as
    // -1 if they passed its default.
    EXPECT_EQ(nextDelay(120000), c.delay);
    // Only that delay: the next one is the back-off's own.
    sockets.last().fireError();
    sockets.last().fireClose(CLOSE_ABNORMAL);
    // 1000 is the second back-off step, so the long wait neither used up extra steps nor sent the
    // back-off to its start.
    EXPECT_EQ(nextDelay(), 1000);
    EXPECT_FALSE(sawAuthFailure());
    link.reset();
  }
}

TEST_F(RadioLinkTest, ReplacedAndClosedSocketsAreHarmless) {
  make(options()).connect();
  // Kept as a separate handle, because sockets.last() moves on to the replacement.
  auto first = sockets.sockets.back();
  first->fireError();
  nextDelay();  // a new socket replaces the errored one
  auto second = sockets.sockets.back();
  log.clear();
  first->fireOpen();
  first->fireText(R"({"type":"tx_granted"})");
  // An authentication code from a socket that has been replaced must not make the link give up on
  // the current one.
  first->fireClose(4401);
  EXPECT_THAT(log, IsEmpty());

  second->fireOpen();
  link->close();
  EXPECT_EQ(second->closeCalls, 1);
  // Cleared after close(), so that only what the closed socket says later can show up in the log.
  log.clear();
  second->fireText(R"({"type":"tx_granted"})");
  second->fireClose(CLOSE_ABNORMAL);
  EXPECT_THAT(log, IsEmpty());
  EXPECT_EQ(time.pendingCount(), 0u);
}

TEST_F(RadioLinkTest, CloseWhileConnectingIgnoresTheSocketsLateEvents) {
  make(options()).connect();
  auto socket = sockets.sockets.back();
  link->close();
  socket->fireOpen();
  socket->fireClose(CLOSE_ABNORMAL);
  // The late open is not reported, and "closed" appears once, from close() itself and not again
  // from the socket's own close.
  EXPECT_THAT(log, ElementsAre("state:connecting", "state:closed"));
  EXPECT_EQ(link->connectionState(), ConnectionState::closed);
  EXPECT_EQ(time.pendingCount(), 0u);
  EXPECT_EQ(nextDelay(), -1);
}

TEST_F(RadioLinkTest, ConnectTwiceKeepsOneSocket) {
  make(options()).connect();
  // The first socket is still connecting here, so a call in that state must neither open a second
  // one nor replace the first.
  link->connect();
  EXPECT_EQ(sockets.count(), 1u);
}

TEST_F(RadioLinkTest, OutboundMessagesAreCompactWithTypeFirst) {
  make(options()).connect();
  sockets.last().fireOpen();
  link->tune("460500");
  link->txStart();
  link->txStart(true);
  link->txStop();
  link->setEmergency(true);
  // The strings are compared character by character, so spacing and key order count. txStart()
  // without an argument still writes emergency as false, and tx_stop carries no data member at
  // all.
  EXPECT_THAT(
      sockets.last().sentText,
      ElementsAre(R"({"type":"tune","data":{"freq":"460500"}})",
                  R"({"type":"tx_start","data":{"emergency":false}})",
                  R"({"type":"tx_start","data":{"emergency":true}})", R"({"type":"tx_stop"})",
                  R"({"type":"emergency","data":{"active":true}})"));
}

TEST_F(RadioLinkTest, TuneWhileClosedGoesOutRightAfterTheNextOpen) {
  // A value the count cannot plausibly reach, so the check below fails if "open" is never
  // reported.
  size_t sentWhenOpenReported = 99;
  RadioLinkEvents events{.onConnectionChange = [&](ConnectionState s) {
    if (s == ConnectionState::open) sentWhenOpenReported = sockets.last().sentText.size();
  }};
  // Built without make(), which would install the logging callbacks in place of this one.
  link = std::make_unique<RadioLink>(kUrl, events, options());
  // There is no socket yet. The frequency is remembered, tunedTo() shows it at once, and it is
  // sent when a socket opens.
  link->tune("460125");
  EXPECT_EQ(link->tunedTo(), "460125");
  link->connect();
  link->txStop();  // not open yet: dropped, never queued
  sockets.last().fireOpen();
  EXPECT_EQ(sentWhenOpenReported, 0u);  // "open" is reported first, then the tune goes out
  EXPECT_THAT(sockets.last().sentText, ElementsAre(R"({"type":"tune","data":{"freq":"460125"}})"));
}

TEST_F(RadioLinkTest, ReconnectionRetunesWithTheServersFrequency) {
  make(options()).connect();
  sockets.last().fireOpen();
  link->tune("460500");
  // The server's spelling "460.500" replaces the "460500" that was asked for, and the replacement
  // is what the next socket sends.
  sockets.last().fireText(
      R"({"type":"tuned","data":{"freq":"460.500","freq_khz":460500,"label":"PH1 COMM"}})");
  EXPECT_EQ(link->tunedTo(), "460.500");
  sockets.last().fireClose(CLOSE_ABNORMAL);
  nextDelay();
  sockets.last().fireOpen();
  EXPECT_THAT(sockets.last().sentText, ElementsAre(R"({"type":"tune","data":{"freq":"460.500"}})"));

  // A server that names the channel with an empty string keeps the frequency asked for.
  link->tune("155000");
  sockets.last().fireText(R"({"type":"tuned","data":{"freq":"","freq_khz":155000}})");
  EXPECT_EQ(link->tunedTo(), "155000");
}

TEST_F(RadioLinkTest, SendAudioNeedsAnOpenSocket) {
  make(options());
  const std::vector<uint8_t> packet = {7, 8};
  EXPECT_FALSE(link->sendAudio(0, packet));  // no socket
  link->connect();
  EXPECT_FALSE(link->sendAudio(0, packet));  // connecting
  sockets.last().fireOpen();
  // The sequence number travels as 32 bits, high byte first: 4294967296 + 3 wraps to 3 and becomes
  // 0, 0, 0, 3. The leading 1 is the message type, and the packet's 7 and 8 follow unchanged.
  EXPECT_TRUE(link->sendAudio(4294967296u + 3, packet));
  EXPECT_THAT(sockets.last().sentBinary, ElementsAre(ElementsAre(1, 0, 0, 0, 3, 7, 8)));

  // The socket's state changes here without any event, so the link cannot have noticed. Sends must
  // look at the socket itself and not only at the link's own state.
  sockets.last().state = SOCKET_CLOSING;  // the link still says "open"
  EXPECT_EQ(link->connectionState(), ConnectionState::open);
  EXPECT_FALSE(link->sendAudio(1, packet));
  link->txStop();
  EXPECT_EQ(sockets.last().sentBinary.size(), 1u);
  EXPECT_TRUE(sockets.last().sentText.empty());
}

TEST_F(RadioLinkTest, ABacklogOverTheLimitDropsSendsUntilItDrains) {
  make(options()).connect();
  auto& socket = sockets.last();
  socket.fireOpen();
  const std::vector<uint8_t> packet = {7};
  // One byte over the limit is enough to drop both audio and text; the limit itself, tried below,
  // still lets them through.
  socket.buffered = DEFAULT_MAX_SEND_BACKLOG_BYTES + 1;  // the server stopped reading
  EXPECT_FALSE(link->sendAudio(0, packet));
  link->txStart();
  EXPECT_TRUE(socket.sentBinary.empty());
  EXPECT_TRUE(socket.sentText.empty());

  socket.buffered = DEFAULT_MAX_SEND_BACKLOG_BYTES;
  EXPECT_TRUE(link->sendAudio(1, packet));
  link->txStop();
  // One of each means the two dropped sends were not kept and sent late. Old audio arriving after
  // a stall would be of no use.
  EXPECT_EQ(socket.sentBinary.size(), 1u);
  EXPECT_EQ(socket.sentText.size(), 1u);
}

TEST_F(RadioLinkTest, InboundMessagesBecomeEvents) {
  make(options()).connect();
  auto& socket = sockets.last();
  socket.fireOpen();
  log.clear();
  socket.fireText(
      R"({"type":"tuned","data":{"freq":"462.125","freq_khz":462125,"label":"PH4 FCSO","secure":true,"authorized":false}})");
  socket.fireText(R"({"type":"tune_rejected","data":{"reason":"bad frequency"}})");
  socket.fireText(R"({"type":"tx_granted"})");
  socket.fireText(R"({"type":"tx_denied","data":{"reason":"busy"}})");
  socket.fireText(R"({"type":"tx_begin","data":{"callsign":"2A31","emergency":true}})");
  // A reason that is not a string is passed on as its JSON text instead of being dropped.
  socket.fireText(R"({"type":"tx_end","data":{"reason":{"why":"timeout"}}})");
  socket.fireText(R"({"type":"emergency_ack","data":{"cad":true,"scope":"channel"}})");
  // Type 1, then the sequence bytes 0, 0, 1, 0, which make 256, then two bytes of audio: hence
  // "audio:256:2".
  socket.fireBinary({1, 0, 0, 1, 0, 0xAB, 0xCD});
  EXPECT_THAT(
      log, ElementsAre("tuned:462.125", "tune_rejected:bad frequency", "tx_granted",
                       "tx_denied:busy", "tx_begin:2A31:emergency", R"(tx_end:{"why":"timeout"})",
                       R"(emergency_ack:cad:"channel")", "audio:256:2"));

  // The log line for "tuned" holds only the frequency, so a second link with its own callback
  // checks every field of the decoded channel.
  TunedChannel channel;
  link = std::make_unique<RadioLink>(
      kUrl, RadioLinkEvents{.onTuned = [&](const TunedChannel& c) { channel = c; }}, options());
  link->connect();
  sockets.last().fireOpen();
  sockets.last().fireText(
      R"({"type":"tuned","data":{"freq":"462.125","freq_khz":462125,"label":"PH4 FCSO","secure":true,"authorized":false}})");
  EXPECT_EQ(channel, (TunedChannel{"462.125", 462125, "PH4 FCSO", true, false}));
}

TEST_F(RadioLinkTest, MalformedInboundMessagesAreIgnored) {
  make(options()).connect();
  auto& socket = sockets.last();
  socket.fireOpen();
  log.clear();
  // Covers valid JSON that is not an object, text that is not JSON, a type that is missing, not a
  // string or unknown, and data that is missing or of the wrong kind where the type needs it.
  for (const char* text : {"null", "[1,2]", "{}", "not json", "\"tuned\"", R"({"type":7})",
                           R"({"type":"tx_denied"})", R"({"type":"tuned","data":"x"})",
                           R"({"type":"launch","data":{}})", R"({"data":{"reason":"x"}})"}) {
    socket.fireText(text);
  }
  socket.fireBinary({1, 0, 0, 0, 9});        // header only
  socket.fireBinary({2, 0, 0, 0, 9, 0x42});  // foreign type
  socket.fireBinary({});
  EXPECT_THAT(log, IsEmpty());
  EXPECT_EQ(link->connectionState(), ConnectionState::open);
  EXPECT_EQ(socket.closeCalls, 0);
}

// Packets dropped without a reset (a Wi-Fi or VPN cut) leave the socket "open" for good.
TEST_F(RadioLinkTest, ASilentOpenSocketIsDroppedAndTheLinkReconnects) {
  make(options()).connect();
  auto silent = sockets.sockets.back();
  silent->fireOpen();
  log.clear();
  // Silence is only examined at each interval, so the drop comes one interval after the timeout
  // has been reached. This stops one millisecond short of it.
  time.advance(DEFAULT_LIVENESS_TIMEOUT_MS + DEFAULT_LIVENESS_INTERVAL_MS - 1);
  EXPECT_EQ(link->connectionState(), ConnectionState::open);  // never before the timeout
  // Three pings have gone out unanswered: sending a ping does not count as hearing from the
  // server.
  EXPECT_EQ(silent->pings, 3);
  time.advance(1);
  EXPECT_THAT(log, ElementsAre("state:closed"));  // the ordinary drop: no auth failure
  EXPECT_EQ(silent->closeCalls, 1);

  // What is pressed during the cut reaches no socket; the dead one says nothing more.
  link->txStart();
  silent->fireText(R"({"type":"tx_granted"})");
  silent->fireClose(CLOSE_ABNORMAL);
  EXPECT_TRUE(silent->sentText.empty());
  EXPECT_THAT(log, ElementsAre("state:closed"));

  // The clock has not moved since the drop, so this measures the whole first back-off step.
  EXPECT_EQ(nextDelay(), 500);  // then the back-off
  sockets.last().fireOpen();
  EXPECT_EQ(link->connectionState(), ConnectionState::open);
}

TEST_F(RadioLinkTest, AnythingHeardKeepsTheLinkUp) {
  // An ill-formed message raises no event, yet it proves the connection is alive, so it counts as
  // much as a pong does.
  const std::vector<std::pair<const char*, std::function<void(ScriptedWebSocket&)>>> heard = {
      {"pong", [](ScriptedWebSocket& s) { s.firePong(); }},
      {"text", [](ScriptedWebSocket& s) { s.fireText(R"({"type":"tx_granted"})"); }},
      {"an ill-formed message", [](ScriptedWebSocket& s) { s.fireText("not json"); }},
      {"audio",
       [](ScriptedWebSocket& s) {
         s.fireBinary({1, 0, 0, 0, 1, 0xAB});
       }},
  };
  for (const auto& [name, answer] : heard) {
    SCOPED_TRACE(name);
    make(options()).connect();
    ScriptedWebSocket& socket = sockets.last();
    socket.fireOpen();
    // Twelve intervals are well past the point where the silent socket of the previous test was
    // dropped, after three pings.
    for (int i = 0; i < 12; ++i) {
      time.advance(DEFAULT_LIVENESS_INTERVAL_MS);
      answer(socket);
    }
    EXPECT_EQ(link->connectionState(), ConnectionState::open);
    EXPECT_EQ(socket.closeCalls, 0);
    EXPECT_EQ(socket.pings, 12);
    link.reset();
  }
}

TEST_F(RadioLinkTest, OnlyAnOpenLinkPings) {
  make(options()).connect();
  time.advance(60000);
  EXPECT_EQ(sockets.last().pings, 0);  // still connecting

  // Closed by the owner, or dropped: no more pings, nothing left running.
  sockets.last().fireOpen();
  link->close();
  EXPECT_EQ(time.pendingCount(), 0u);
  time.advance(60000);
  EXPECT_EQ(sockets.last().pings, 0);

  make(options()).connect();
  auto dropped = sockets.sockets.back();
  dropped->fireOpen();
  dropped->fireError();
  // Long enough for the retry to open another socket; the old one must stay unpinged all the same.
  time.advance(60000);
  EXPECT_EQ(dropped->pings, 0);

  // A timeout of 0 switches the check off.
  RadioLinkOptions opts = options();
  opts.livenessTimeoutMs = 0;
  make(opts).connect();
  sockets.last().fireOpen();
  time.advance(600000);
  EXPECT_EQ(sockets.last().pings, 0);
  EXPECT_EQ(link->connectionState(), ConnectionState::open);
}

TEST_F(RadioLinkTest, TheOwnerMayDropTheLinkFromInsideAnEvent) {
  // Dropped on the authentication failure, inside the socket's close event.
  link = std::make_unique<RadioLink>(kUrl, RadioLinkEvents{.onAuthFailure = [&] { link.reset(); }},
                                     options());
  link->connect();
  // The callback destroys the link while the link's own close handler is still running, so that
  // handler must not touch a member once the callback returns.
  sockets.last().fireClose(4401);
  EXPECT_EQ(link, nullptr);

  // Closed, then dropped, on hearing "closed"; nothing is scheduled afterwards.
  link = std::make_unique<RadioLink>(kUrl,
                                     RadioLinkEvents{.onConnectionChange =
                                                         [&](ConnectionState s) {
                                                           if (s == ConnectionState::closed) {
                                                             // If close() reported "closed" again at this point,
                                                             // the callback would enter itself a second time.
                                                             link->close();
                                                             link.reset();
                                                           }
                                                         }},
                                     options());
  link->connect();
  sockets.last().fireOpen();
  sockets.last().fireError();
  EXPECT_EQ(link, nullptr);
  // An error normally schedules a retry. Here the link is gone before that, and a timer left
  // behind would call into a destroyed object.
  EXPECT_EQ(time.pendingCount(), 0u);
}

}  // namespace
}  // namespace kestrel::panel
