#include "panel/radio/radio_link.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "common/diagnostics.h"
#include "panel/radio/audio_frame.h"

namespace kestrel::panel {
namespace {

// Calls an owner's callback through a copy: the owner may destroy the link (and with it the
// stored callback) inside the call.
template <class F, class... Args>
void deliver(const F& callback, Args&&... args) {
  if (!callback) return;
  F copy = callback;
  copy(std::forward<Args>(args)...);
}

std::string reasonText(const nlohmann::json& data) {
  const auto it = data.find("reason");
  if (it == data.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

nlohmann::json memberOrNull(const nlohmann::json& data, const char* name) {
  const auto it = data.find(name);
  return it == data.end() ? nlohmann::json() : *it;
}

}  // namespace

RadioLink::RadioLink(std::string url, RadioLinkEvents events, RadioLinkOptions options)
    : url_(std::move(url)), events_(std::move(events)), opts_(std::move(options)) {
  if (!opts_.socketFactory || opts_.timers == nullptr) {
    diag("radio", "RadioLink needs a socket factory and timers");
    std::abort();
  }
  if (!opts_.random) {
    opts_.random = [engine = std::minstd_rand(std::random_device{}())]() mutable {
      return std::uniform_real_distribution<double>(0, 1)(engine);
    };
  }
}

RadioLink::~RadioLink() {
  cancelRetry();
  cancelStableTimer();
  cancelLivenessCheck();
  detachSockets();
  if (socket_) socket_->close();
}

void RadioLink::connect() {
  if (wantOpen_) return;
  wantOpen_ = true;
  open();
}

void RadioLink::close() {
  wantOpen_ = false;
  ++generation_;
  cancelRetry();
  cancelStableTimer();
  cancelLivenessCheck();
  detachSockets();
  if (auto socket = std::move(socket_)) socket->close();
  setState(ConnectionState::closed);
}

void RadioLink::tune(const std::string& freq) {
  desiredFreq_ = freq;
  send({{"type", "tune"}, {"data", {{"freq", freq}}}});
}

void RadioLink::txStart(bool emergency) {
  send({{"type", "tx_start"}, {"data", {{"emergency", emergency}}}});
}

void RadioLink::txStop() {
  send({{"type", "tx_stop"}});
}

void RadioLink::setEmergency(bool active) {
  send({{"type", "emergency"}, {"data", {{"active", active}}}});
}

bool RadioLink::sendAudio(uint64_t seq, std::span<const uint8_t> opus) {
  if (!canSend()) return false;
  socket_->sendBinary(encodeAudioFrame(seq, opus));
  return true;
}

void RadioLink::open() {
  const std::weak_ptr<char> alive = alive_;
  setState(ConnectionState::connecting);
  // The owner may have closed or dropped the link on hearing "connecting".
  if (alive.expired() || !wantOpen_) return;
  opened_ = false;
  const uint64_t gen = ++generation_;
  detachSockets();  // sockets of earlier generations have nothing more to say
  if (auto stale = std::move(socket_)) stale->close();

  std::shared_ptr<WebSocket> socket = opts_.socketFactory(url_);
  socket_ = socket;
  if (!socket) {
    handleDrop(WebSocketCloseEvent{.code = CLOSE_ABNORMAL}, nullptr);
    return;
  }
  WebSocket* raw = socket.get();
  // Open, error, messages and pongs count only from the current socket; a close counts as long
  // as no newer socket was opened, so a close that follows an error is still read.
  auto current = [this, gen, raw] { return gen == generation_ && socket_.get() == raw; };
  socket->setEvents(WebSocketEvents{
      .onOpen =
          [this, current] {
            if (current()) handleOpen();
          },
      .onError =
          [this, current, raw] {
            if (current()) handleDrop(std::nullopt, raw);
          },
      .onClose =
          [this, gen, raw](const WebSocketCloseEvent& event) {
            if (gen == generation_) handleDrop(event, raw);
          },
      .onText =
          [this, current](std::string text) {
            if (!current()) return;
            silentIntervals_ = 0;
            handleText(text);
          },
      .onBinary =
          [this, current](std::vector<uint8_t> bytes) {
            if (!current()) return;
            silentIntervals_ = 0;
            handleBinary(bytes);
          },
      .onPong =
          [this, current] {
            if (current()) silentIntervals_ = 0;
          },
  });
}

void RadioLink::handleOpen() {
  opened_ = true;
  cancelStableTimer();
  if (opts_.stableAfterMs <= 0) {
    attempt_ = 0;
  } else {
    stableTimer_ = opts_.timers->setTimeout(opts_.stableAfterMs, [this] {
      stableTimer_.reset();
      attempt_ = 0;
    });
  }
  handshakeFailures_ = 0;
  startLivenessCheck();
  const std::weak_ptr<char> alive = alive_;
  setState(ConnectionState::open);
  if (alive.expired()) return;
  if (desiredFreq_) send({{"type", "tune"}, {"data", {{"freq", *desiredFreq_}}}});
}

void RadioLink::handleDrop(const std::optional<WebSocketCloseEvent>& event, WebSocket* from) {
  const bool hadOpened = opened_;
  opened_ = false;
  cancelStableTimer();
  cancelLivenessCheck();

  // Keeps the dropped socket alive until this returns; after an error it waits for its close.
  std::shared_ptr<WebSocket> dropped;
  if (socket_ && socket_.get() == from) {
    dropped = std::move(socket_);
    if (!event) awaitingClose_.push_back(dropped);
  } else {
    auto it = std::find_if(awaitingClose_.begin(), awaitingClose_.end(),
                           [from](const auto& s) { return s.get() == from; });
    if (it != awaitingClose_.end()) {
      dropped = std::move(*it);
      awaitingClose_.erase(it);
    }
  }

  const std::weak_ptr<char> alive = alive_;
  setState(ConnectionState::closed);
  if (alive.expired() || !wantOpen_) return;

  const std::optional<int> code = event ? event->code : std::nullopt;
  if (isAuthCloseCode(code)) {
    giveUp();  // even with a reconnection pending: the refusal wins
    return;
  }
  // Only a server that was reached and said that it does not accept the token says anything
  // about the token; a unit that is offline, or whose server is restarting behind a proxy, must
  // keep it. The refusal comes with the socket's close, which may follow the error that already
  // scheduled the reconnection, and counts once.
  if (event && isTokenRefusal(event->refusedUpgradeStatus)) {
    ++handshakeFailures_;
    if (opts_.handshakeFailureLimit > 0 && handshakeFailures_ >= opts_.handshakeFailureLimit) {
      giveUp();
      return;
    }
  } else if (hadOpened) {
    handshakeFailures_ = 0;
  }
  // The server's own wait, when it gave one, is the least the next delay may be.
  const int askedMs =
      event && event->retryAfterSeconds
          ? static_cast<int>(std::min<int64_t>(int64_t{*event->retryAfterSeconds} * 1000,
                                               std::max(opts_.maxRetryAfterMs, 0)))
          : 0;
  if (retryHandle_) {
    // An error and the close that follows it reconnect once, no sooner than the server asked.
    if (askedMs > retryDelayMs_) scheduleRetry(askedMs);
    return;
  }
  scheduleRetry(std::max(nextDelayMs(), askedMs));
}

void RadioLink::startLivenessCheck() {
  cancelLivenessCheck();
  silentIntervals_ = 0;  // the open itself was heard
  if (opts_.livenessIntervalMs <= 0 || opts_.livenessTimeoutMs <= 0) return;
  livenessTimer_ = opts_.timers->setInterval(opts_.livenessIntervalMs, [this] { checkLiveness(); });
}

void RadioLink::checkLiveness() {
  if (!socket_) return cancelLivenessCheck();  // every drop cancels the check; kept in step here
  // The first tick after the socket was last heard from covers only part of an interval, so
  // it does not count towards the silence: the drop never comes before the timeout.
  ++silentIntervals_;
  const int64_t silentMs = int64_t{silentIntervals_ - 1} * opts_.livenessIntervalMs;
  if (silentMs < opts_.livenessTimeoutMs) {
    if (canSend()) socket_->ping();
    return;
  }
  diag("radio", "nothing heard from the server for " + std::to_string(silentMs) +
                    " ms: dropping the connection");
  // A newer generation hears nothing more from the silent socket, and dropping the last
  // reference to it discards whatever it still holds unsent: a press queued during the cut
  // must not key the channel when the network comes back. Then the ordinary drop: closed,
  // back-off, token kept.
  ++generation_;
  WebSocket* silent = socket_.get();
  socket_->close();
  handleDrop(WebSocketCloseEvent{.code = CLOSE_ABNORMAL}, silent);
}

void RadioLink::cancelLivenessCheck() {
  if (!livenessTimer_) return;
  opts_.timers->clear(*livenessTimer_);
  livenessTimer_.reset();
}

void RadioLink::scheduleRetry(int delayMs) {
  cancelRetry();
  retryDelayMs_ = delayMs;
  retryHandle_ = opts_.timers->setTimeout(delayMs, [this] {
    retryHandle_.reset();
    if (wantOpen_) open();
  });
}

int RadioLink::nextDelayMs() {
  const auto& backoff = opts_.backoffMs;
  const int delay = backoff.empty() ? 1000 : backoff[std::min(attempt_, backoff.size() - 1)];
  ++attempt_;
  const double spread = std::clamp(opts_.random(), 0.0, 1.0) * std::max(opts_.backoffSpread, 0.0);
  return static_cast<int>(std::lround(delay * (1 + spread)));
}

void RadioLink::giveUp() {
  wantOpen_ = false;
  handshakeFailures_ = 0;
  cancelRetry();
  deliver(events_.onAuthFailure);
}

void RadioLink::handleText(const std::string& text) {
  const nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return;
  const auto typeIt = message.find("type");
  if (typeIt == message.end() || !typeIt->is_string()) return;
  const std::string& type = typeIt->get_ref<const std::string&>();

  if (type == "tx_granted") {
    deliver(events_.onTxGranted);
    return;
  }
  // Every other type reads its `data`; without one the message has no effect.
  const auto dataIt = message.find("data");
  if (dataIt == message.end() || !dataIt->is_object()) return;
  const nlohmann::json& data = *dataIt;

  if (type == "tuned") {
    TunedChannel channel = data.get<TunedChannel>();
    // Re-tune later with the server's own name for the channel. An empty name would be
    // refused on the next connection, so the frequency asked for is kept instead.
    if (!channel.freq.empty()) desiredFreq_ = channel.freq;
    deliver(events_.onTuned, channel);
  } else if (type == "tune_rejected") {
    deliver(events_.onTuneRejected, reasonText(data));
  } else if (type == "tx_denied") {
    deliver(events_.onTxDenied, reasonText(data));
  } else if (type == "tx_begin") {
    deliver(events_.onTxBegin, txBeginInfoFromJson(data));
  } else if (type == "tx_end") {
    deliver(events_.onTxEnd, memberOrNull(data, "reason"));
  } else if (type == "emergency_ack") {
    const auto cad = data.find("cad");
    deliver(events_.onEmergencyAck, cad != data.end() && cad->is_boolean() && cad->get<bool>(),
            memberOrNull(data, "scope"));
  }
}

void RadioLink::handleBinary(const std::vector<uint8_t>& bytes) {
  const auto frame = decodeAudioFrame(bytes);
  // A packet longer than any radio sends would only cost memory in the jitter buffer.
  if (!frame || frame->opus.size() > MAX_AUDIO_PACKET_BYTES) return;
  deliver(events_.onAudio, frame->seq, frame->opus);
}

void RadioLink::setState(ConnectionState next) {
  if (next == state_) return;
  state_ = next;
  deliver(events_.onConnectionChange, next);
}

void RadioLink::send(const nlohmann::ordered_json& message) {
  if (!canSend()) return;
  socket_->sendText(message.dump());
}

bool RadioLink::canSend() const {
  return socket_ && socket_->readyState() == SOCKET_OPEN &&
         socket_->bufferedAmount() <= opts_.maxSendBacklogBytes;
}

void RadioLink::cancelRetry() {
  if (!retryHandle_) return;
  opts_.timers->clear(*retryHandle_);
  retryHandle_.reset();
}

void RadioLink::cancelStableTimer() {
  if (!stableTimer_) return;
  opts_.timers->clear(*stableTimer_);
  stableTimer_.reset();
}

void RadioLink::detachSockets() {
  if (socket_) socket_->setEvents({});
  for (const auto& socket : awaitingClose_) socket->setEvents({});
  awaitingClose_.clear();
}

bool RadioLink::isTokenRefusal(std::optional<int> status) const {
  const auto& statuses = opts_.tokenRefusalStatuses;
  return status && std::find(statuses.begin(), statuses.end(), *status) != statuses.end();
}

bool RadioLink::isAuthCloseCode(std::optional<int> code) const {
  return code && std::find(opts_.authCloseCodes.begin(), opts_.authCloseCodes.end(), *code) !=
                     opts_.authCloseCodes.end();
}

}  // namespace kestrel::panel
