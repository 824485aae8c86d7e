// RadioLink: the unit's one WebSocket connection to the CAD server's radio endpoint. Turns the
// controller's requests into control messages and audio frames, every arriving message into an
// event, reconnects with back-off, re-tunes after each reconnection, and gives up when the
// token is refused.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "panel/platform/timers.h"
#include "panel/platform/web_socket.h"
#include "panel/radio/radio_types.h"

namespace kestrel::panel {

inline const std::vector<int> DEFAULT_BACKOFF_MS = {500, 1000, 2000, 5000, 10000};
inline const std::vector<int> DEFAULT_AUTH_CLOSE_CODES = {1008, 3000, 4001, 4401, 4403};
inline constexpr int DEFAULT_HANDSHAKE_FAILURE_LIMIT = 5;
// The answers to the upgrade that say "this token is not accepted". Every other answer (a
// proxy's 502 while the server restarts, 429, 404, a redirect) is an outage: the token is kept.
inline const std::vector<int> DEFAULT_TOKEN_REFUSAL_STATUSES = {401, 403};
// A server's Retry-After lengthens the next delay up to this: a radio that a header could
// keep off the air for hours would be worse than one that asks again too soon.
inline constexpr int DEFAULT_MAX_RETRY_AFTER_MS = 60000;
// A connection counts as good, and the back-off starts again from its first delay, only once it
// has stayed open this long: a server that accepts and closes at once is not hammered.
inline constexpr int DEFAULT_STABLE_AFTER_MS = 10000;
// Each reconnection delay is lengthened by up to this fraction, so that units dropped together
// do not all come back in the same instant.
inline constexpr double DEFAULT_BACKOFF_SPREAD = 0.2;
// While open the link pings the server this often, and drops a connection from which nothing
// (a pong, a message, a frame) has come for the timeout: a Wi-Fi or VPN cut drops packets
// without a reset, and the socket would otherwise stay "open" with the unit's presses queued
// in it, to key the channel late when the network came back.
inline constexpr int DEFAULT_LIVENESS_INTERVAL_MS = 5000;
inline constexpr int DEFAULT_LIVENESS_TIMEOUT_MS = 15000;
// About a minute of voice: a server that stops reading may not grow the unit's send buffer.
inline constexpr size_t DEFAULT_MAX_SEND_BACKLOG_BYTES = 256 * 1024;

// The facilities (socket factory, timers) have no usable default in this Qt-free layer: the
// panel's assembly passes the platform's (qtWebSocketFactory, QtTimers); tests pass substitutes.
struct RadioLinkOptions {
  WebSocketFactory socketFactory;
  std::vector<int> backoffMs = DEFAULT_BACKOFF_MS;
  Timers* timers = nullptr;  // one-shot timers (setTimeout / clear); must outlive the link
  std::vector<int> authCloseCodes = DEFAULT_AUTH_CLOSE_CODES;
  // Consecutive sockets whose upgrade the server refused with one of `tokenRefusalStatuses`
  // before the link treats the token as refused; 0 or less switches the rule off. A socket that
  // never reached the server (offline, a name that does not resolve, TLS, a timeout) or was
  // answered with any other status does not count: it only schedules another attempt.
  int handshakeFailureLimit = DEFAULT_HANDSHAKE_FAILURE_LIMIT;
  std::vector<int> tokenRefusalStatuses = DEFAULT_TOKEN_REFUSAL_STATUSES;
  int maxRetryAfterMs = DEFAULT_MAX_RETRY_AFTER_MS;
  // 0 or less: every open starts the back-off again at once.
  int stableAfterMs = DEFAULT_STABLE_AFTER_MS;
  double backoffSpread = DEFAULT_BACKOFF_SPREAD;
  // A number in [0, 1) for each delay's spread; none: the link's own random generator.
  std::function<double()> random;
  // While the socket holds more unsent bytes than this, sends are dropped as if it were not open.
  size_t maxSendBacklogBytes = DEFAULT_MAX_SEND_BACKLOG_BYTES;
  // The silence is measured in whole ping intervals, so the drop comes between the timeout and
  // one interval after it. Either of them 0 or less switches the check (and the pings) off.
  int livenessIntervalMs = DEFAULT_LIVENESS_INTERVAL_MS;
  int livenessTimeoutMs = DEFAULT_LIVENESS_TIMEOUT_MS;
};

struct RadioLinkEvents {
  std::function<void(ConnectionState)> onConnectionChange;
  std::function<void(const TunedChannel&)> onTuned;
  std::function<void(const std::string& reason)> onTuneRejected;
  std::function<void()> onTxGranted;
  std::function<void(const std::string& reason)> onTxDenied;
  std::function<void(const TxBeginInfo&)> onTxBegin;
  std::function<void(const nlohmann::json& reason)> onTxEnd;  // passed on unread
  std::function<void(bool cad, const nlohmann::json& scope)> onEmergencyAck;
  // `opus` views the received message and is valid only during the call.
  std::function<void(uint32_t seq, std::span<const uint8_t> opus)> onAudio;
  std::function<void()> onAuthFailure;
};

// Everything runs on the UI thread. The owner may close or destroy the link from inside any
// of its events.
class RadioLink {
 public:
  RadioLink(std::string url, RadioLinkEvents events, RadioLinkOptions options);
  ~RadioLink();
  RadioLink(const RadioLink&) = delete;
  RadioLink& operator=(const RadioLink&) = delete;

  ConnectionState connectionState() const { return state_; }
  const std::optional<std::string>& tunedTo() const { return desiredFreq_; }

  // Brings the link up. A link that already wants to be up (a socket or a pending
  // reconnection) is left as it is.
  void connect();
  // Takes the link down for good: no reconnection, and nothing more from the current socket.
  void close();

  void tune(const std::string& freq);
  void txStart(bool emergency = false);
  void txStop();
  void setEmergency(bool active);
  bool sendAudio(uint64_t seq, std::span<const uint8_t> opus);

 private:
  void open();
  void handleOpen();
  void handleDrop(const std::optional<WebSocketCloseEvent>& event, WebSocket* from);
  void handleText(const std::string& text);
  void handleBinary(const std::vector<uint8_t>& bytes);
  void startLivenessCheck();
  void checkLiveness();
  void cancelLivenessCheck();
  void giveUp();
  void setState(ConnectionState next);
  void send(const nlohmann::ordered_json& message);
  void scheduleRetry(int delayMs);
  void cancelRetry();
  void cancelStableTimer();
  int nextDelayMs();
  void detachSockets();
  bool isAuthCloseCode(std::optional<int> code) const;
  bool isTokenRefusal(std::optional<int> status) const;
  bool canSend() const;

  std::string url_;
  RadioLinkEvents events_;
  RadioLinkOptions opts_;

  std::shared_ptr<WebSocket> socket_;
  // Sockets dropped on an error, kept until their close event arrives (it may carry an
  // authentication close code).
  std::vector<std::shared_ptr<WebSocket>> awaitingClose_;
  ConnectionState state_ = ConnectionState::closed;
  size_t attempt_ = 0;
  std::optional<TimerId> retryHandle_;
  int retryDelayMs_ = 0;                  // of the pending reconnection
  std::optional<TimerId> stableTimer_;    // resets `attempt_` once the connection has held
  std::optional<TimerId> livenessTimer_;  // pings and checks the open socket
  int silentIntervals_ = 0;  // liveness ticks since the current socket was last heard from
  bool wantOpen_ = false;
  bool opened_ = false;
  int handshakeFailures_ = 0;
  uint64_t generation_ = 0;
  std::optional<std::string> desiredFreq_;

  // Expires when the link is destroyed, so code after an owner's callback can tell.
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace kestrel::panel
