#include "sim_server.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QWebSocket>
#include <algorithm>

#include "approval_page.h"
#include "common/diagnostics.h"
#include "front_door.h"
#include "panel/audio/opus_codec.h"
#include "panel/radio/audio_frame.h"
#include "rate_limiter.h"

namespace kestrel::cadsim {
namespace {

constexpr int kRefusedTokenCode = 4401;

// Limits on every radio socket. A control message is a few hundred bytes; an audio frame is at
// most the largest packet the radio's encoder can produce behind the frame's header; a unit
// sends 50 frames a second. What one socket may cost the server is bounded, whatever its peer
// does.
constexpr qint64 kMaxControlMessageBytes = 64 * 1024;
constexpr size_t kMaxAudioFrameBytes =
    panel::AUDIO_FRAME_HEADER_BYTES + panel::MAX_AUDIO_PACKET_BYTES;
static_assert(panel::MAX_AUDIO_PACKET_BYTES == static_cast<size_t>(panel::MAX_PACKET_BYTES));
constexpr double kAudioFramesPerSecond = 60;
// Five seconds of frames that a sender's stalled network or loop releases at once still pass.
constexpr double kAudioFrameBurst = 250;
constexpr double kControlMessagesPerSecond = 20;
constexpr double kControlMessageBurst = 40;
// A listener whose unsent backlog passes this has stopped reading (about a minute of voice).
constexpr qint64 kMaxSendBacklogBytes = 256 * 1024;
// Sockets one device token may hold at once. Each socket is a unit with its own rate budget;
// a few cover a radio reconnecting before the server has noticed its old socket is gone.
constexpr size_t kMaxSocketsPerToken = 4;
// Closes a token's oldest socket when a newer one needs its place: an ordinary drop for the
// radio, not a refused token.
constexpr int kReplacedCode = 4000;

constexpr const char* kAdminHeader = "x-kestrel-sim-admin";

void logLine(const std::string& line) {
  diag("cad-sim", line);
}

QByteArray header(const QHttpServerRequest& request, const QByteArray& name) {
  for (const auto& [key, value] : request.headers()) {
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  }
  return {};
}

QHttpServerResponse jsonResponse(
    const nlohmann::ordered_json& body,
    QHttpServerResponder::StatusCode status = QHttpServerResponder::StatusCode::Ok) {
  QHttpServerResponse response("application/json", QByteArray::fromStdString(body.dump()), status);
  response.addHeader("Cache-Control", "no-store");
  return response;
}

// Pages are inert (no script), cannot be framed (the Approve button must not be clickjacked)
// and never leak the code in a Referer.
QHttpServerResponse htmlResponse(
    const std::string& html,
    QHttpServerResponder::StatusCode status = QHttpServerResponder::StatusCode::Ok) {
  QHttpServerResponse response("text/html; charset=utf-8", QByteArray::fromStdString(html), status);
  response.addHeader("Content-Security-Policy",
                     "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; "
                     "frame-ancestors 'none'; base-uri 'none'");
  response.addHeader("X-Frame-Options", "DENY");
  response.addHeader("Referrer-Policy", "no-referrer");
  response.addHeader("Cache-Control", "no-store");
  return response;
}

QHttpServerResponse misdirected() {
  return QHttpServerResponse("text/plain", QByteArray("unknown host\n"),
                             QHttpServerResponder::StatusCode::MisdirectedRequest);
}

std::string cookie(const QHttpServerRequest& request, const QByteArray& name) {
  for (const QByteArray& part : header(request, "cookie").split(';')) {
    const QByteArray trimmed = part.trimmed();
    if (trimmed.startsWith(name + "=")) return trimmed.mid(name.size() + 1).toStdString();
  }
  return {};
}

// application/x-www-form-urlencoded: '+' is a space, the rest percent-decoded.
QUrlQuery formFields(const QByteArray& body) {
  QByteArray spaced = body;
  spaced.replace('+', "%20");
  return QUrlQuery(QString::fromUtf8(spaced));
}

std::string field(const QUrlQuery& query, const char* name) {
  return query.queryItemValue(name, QUrl::FullyDecoded).toStdString();
}

// A callsign as typed: trimmed, upper-cased; letters, digits and hyphens, 1 to 12.
std::optional<std::string> validCallsign(const std::string& typed) {
  const QString text = QString::fromStdString(typed).trimmed().toUpper();
  static const QRegularExpression pattern("^[A-Z0-9-]{1,12}$");
  if (!pattern.match(text).hasMatch()) return std::nullopt;
  return text.toStdString();
}

constexpr const char* kCsrfCookie = "kestrel_sim_csrf";
constexpr const char* kSessionCookie = "kestrel_sim_session";
constexpr const char* kSimUsername = "sim-user";

}  // namespace

// One accepted radio socket and its place in the hub.
struct SimServer::Connection : HubPeer {
  QWebSocket* socket = nullptr;
  std::string token;
  uint64_t serial = 0;  // order of arrival
  std::string callsign;
  RadioHub::UnitId unit = 0;
  RateLimiter audio{kAudioFramesPerSecond, kAudioFrameBurst};
  RateLimiter control{kControlMessagesPerSecond, kControlMessageBurst};
  bool audioThrottled = false;    // logged once until frames pass again
  bool controlThrottled = false;  // likewise
  bool dropping = false;          // stopped reading; its abort is on its way

  void sendText(const std::string& text) override {
    if (roomToSend()) socket->sendTextMessage(QString::fromStdString(text));
  }
  void sendBinary(std::span<const uint8_t> bytes) override {
    if (!roomToSend()) return;
    socket->sendBinaryMessage(QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                         static_cast<qsizetype>(bytes.size())));
  }

  // A peer that stops reading would otherwise grow the server's send buffer without end. It is
  // dropped from the loop: the hub may be in the middle of relaying to every unit.
  bool roomToSend() {
    if (dropping) return false;
    if (socket->bytesToWrite() <= kMaxSendBacklogBytes) return true;
    dropping = true;
    logLine("unit " + callsign + " stopped reading (" + std::to_string(socket->bytesToWrite()) +
            " bytes unsent): dropped");
    QMetaObject::invokeMethod(socket, &QWebSocket::abort, Qt::QueuedConnection);
    return false;
  }
};

SimServer::SimServer(SimOptions options, std::vector<OpusPacket> demoVoice)
    : options_(std::move(options)),
      tokens_(options_.units),
      desk_(options_.codeTtlSeconds, options_.autoApprove, tokens_, logLine),
      hub_(HubOptions{.secureCallsigns = options_.secureCallsigns,
                      .totSeconds = options_.totSeconds,
                      .timers = &timers_,
                      .log = logLine}) {
  routeRadioSocket();
  routePairing();
  routeApprovalPage();
  routeProfile();
  routeFaults();
  routeUpdateHost();
  adminToken_ = randomSecret();
  connect(&http_, &QAbstractHttpServer::newWebSocketConnection, this, &SimServer::acceptSockets);
  if (!options_.demoCallsign.empty()) {
    demo_ =
        std::make_unique<DemoTalker>(DemoTalkerOptions{.callsign = options_.demoCallsign,
                                                       .periodSeconds = options_.demoPeriodSeconds,
                                                       .voice = std::move(demoVoice),
                                                       .hub = &hub_,
                                                       .timers = &timers_,
                                                       .clock = &clock_});
    logLine("demo talker " + options_.demoCallsign + " talks on 460.500 every " +
            std::to_string(options_.demoPeriodSeconds) + " s when the channel is free");
  }
}

SimServer::~SimServer() {
  for (auto& [socket, connection] : connections_) {
    socket->disconnect(this);
    hub_.leave(connection->unit);
    socket->abort();
    socket->deleteLater();
  }
}

quint16 SimServer::listen() {
  auto* door = new FrontDoor(
      FrontDoorLimits{},
      [this](const RequestHead& head) {
        return foreignUpgrade(head.field("host"), head.field("origin"));
      },
      logLine);
  if (!door->listen(QHostAddress::LocalHost, static_cast<quint16>(options_.port))) {
    delete door;
    return 0;
  }
  port_ = door->serverPort();
  http_.bind(door);  // the HTTP server owns it from here
  return port_;
}

bool SimServer::isOwnHost(const std::string& host) const {
  const std::string port = std::to_string(port_);
  return host == "127.0.0.1:" + port || host == "localhost:" + port;
}

// The radio socket is for native clients, which send no Origin, and for this server's own
// pages. Any other page in a browser could otherwise join the network with a development
// token; a foreign Host is a page that made its own name resolve to 127.0.0.1.
std::optional<std::string> SimServer::foreignUpgrade(const std::string& host,
                                                     const std::string& origin) const {
  const auto shown = [](const std::string& text) { return text.substr(0, 80); };
  if (!isOwnHost(host)) return "radio socket upgrade for foreign Host \"" + shown(host) + "\"";
  if (!origin.empty() && origin != "http://" + host &&
      origin != "http://127.0.0.1:" + std::to_string(port_) &&
      origin != "http://localhost:" + std::to_string(port_)) {
    return "radio socket upgrade from foreign Origin \"" + shown(origin) + "\"";
  }
  return std::nullopt;
}

// The hooks change what every unit sees (a 4401 makes a radio forget its pairing), so they
// answer only what a page cannot send: a request naming this server, carrying the run's admin
// token in a header of its own and, to change anything, a JSON content type. A browser sends
// neither cross-site without a preflight this server never grants.
bool SimServer::hookAllowed(const QHttpServerRequest& request, const char* hook) const {
  const char* why = nullptr;
  const QByteArray token = header(request, kAdminHeader);
  const QByteArray expected = QByteArray::fromStdString(adminToken_);
  // Compared in constant time: the token is a secret.
  unsigned char diff = token.size() == expected.size() ? 0 : 1;
  for (qsizetype i = 0; i < std::min(token.size(), expected.size()); ++i) {
    diff |= static_cast<unsigned char>(token[i] ^ expected[i]);
  }
  if (!request.remoteAddress().isLoopback() || !isOwnHost(request)) {
    why = "not addressed to this server";
  } else if (diff != 0) {
    why = "without the admin token";
  } else if (request.method() == QHttpServerRequest::Method::Post &&
             !header(request, "content-type").startsWith("application/json")) {
    why = "not sent as application/json";
  }
  if (why != nullptr) logLine(std::string("hook ") + hook + " refused: " + why);
  return why == nullptr;
}

// A page elsewhere that resolves its own host name to 127.0.0.1 (DNS rebinding) still names
// that host in its requests: only our own names are served.
bool SimServer::isOwnHost(const QHttpServerRequest& request) const {
  return isOwnHost(header(request, "host").toStdString());
}

void SimServer::routeRadioSocket() {
  // Upgrade requests get no answer here: the server hands them to the WebSocket side. A plain
  // GET is told to upgrade.
  http_.route("/radio/ws", [](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
    if (!header(request, "upgrade").isEmpty()) return;
    responder.write(QByteArray("this is a WebSocket endpoint\n"), "text/plain",
                    QHttpServerResponder::StatusCode::UpgradeRequired);
  });
}

void SimServer::acceptSockets() {
  while (http_.hasPendingWebSocketConnections()) attach(http_.nextPendingWebSocketConnection());
}

void SimServer::attach(std::unique_ptr<QWebSocket> owned) {
  QWebSocket* socket = owned.release();
  // The front door checked the upgrade that opened the connection; a later request on a
  // connection kept alive did not pass it.
  if (const auto why = foreignUpgrade(socket->request().rawHeader("Host").toStdString(),
                                      socket->origin().toStdString())) {
    logLine(*why + " refused");
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    QMetaObject::invokeMethod(socket, &QWebSocket::abort, Qt::QueuedConnection);
    return;
  }
  socket->setMaxAllowedIncomingFrameSize(kMaxControlMessageBytes);
  socket->setMaxAllowedIncomingMessageSize(kMaxControlMessageBytes);
  const QUrl url = socket->requestUrl();
  const std::string token =
      QUrlQuery(url).queryItemValue("token", QUrl::FullyDecoded).toStdString();
  const auto unit = tokens_.find(token);
  if (url.path() != "/radio/ws" || token.empty() || unit == tokens_.end()) {
    logLine(token.empty() ? "radio socket without a token refused"
                          : "radio socket with an unknown token refused");
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    // Closed from the loop, once the server has finished with the upgrade request.
    QMetaObject::invokeMethod(
        socket,
        [socket] {
          socket->close(QWebSocketProtocol::CloseCode(kRefusedTokenCode), "token refused");
        },
        Qt::QueuedConnection);
    return;
  }

  // A token over its share of sockets gives up its oldest: a radio that reconnects always
  // gets in, and one token cannot multiply its units (and their rate budgets).
  std::vector<Connection*> sameToken;
  for (auto& [other, peer] : connections_) {
    if (peer->token == token && !peer->dropping) sameToken.push_back(peer.get());
  }
  if (sameToken.size() >= kMaxSocketsPerToken) {
    Connection* oldest = *std::min_element(
        sameToken.begin(), sameToken.end(),
        [](const Connection* a, const Connection* b) { return a->serial < b->serial; });
    oldest->dropping = true;
    logLine("unit " + oldest->callsign + " has " + std::to_string(sameToken.size()) +
            " sockets: its oldest is closed for the new one");
    QMetaObject::invokeMethod(
        oldest->socket,
        [s = oldest->socket] {
          s->close(QWebSocketProtocol::CloseCode(kReplacedCode), "replaced by a newer socket");
        },
        Qt::QueuedConnection);
  }

  auto connection = std::make_unique<Connection>();
  connection->socket = socket;
  connection->token = token;
  connection->serial = ++connectionSerial_;
  connection->callsign = unit->second;
  connection->unit = hub_.join(unit->second, connection.get());
  const RadioHub::UnitId id = connection->unit;
  connections_[socket] = std::move(connection);

  Connection* peer = connections_[socket].get();
  connect(socket, &QWebSocket::textMessageReceived, this, [this, id, peer](const QString& text) {
    if (!peer->control.take(clock_.nowMs())) {
      if (!std::exchange(peer->controlThrottled, true)) {
        logLine("unit " + peer->callsign + " sends more than " +
                std::to_string(int(kControlMessagesPerSecond)) +
                " control messages a second: the excess is dropped");
      }
      return;
    }
    peer->controlThrottled = false;
    hub_.handleText(id, text.toStdString());
  });
  connect(socket, &QWebSocket::binaryMessageReceived, this,
          [this, id, peer, socket](const QByteArray& data) {
            if (static_cast<size_t>(data.size()) > kMaxAudioFrameBytes) {
              logLine("unit " + peer->callsign + " sent a binary message of " +
                      std::to_string(data.size()) + " bytes (at most " +
                      std::to_string(kMaxAudioFrameBytes) + "): closed with 1009");
              socket->close(QWebSocketProtocol::CloseCodeTooMuchData, "audio frame too large");
              return;
            }
            if (!peer->audio.take(clock_.nowMs())) {
              if (!std::exchange(peer->audioThrottled, true)) {
                logLine("unit " + peer->callsign + " sends more than " +
                        std::to_string(int(kAudioFramesPerSecond)) +
                        " audio frames a second: the excess is dropped");
              }
              return;
            }
            peer->audioThrottled = false;
            hub_.handleBinary(id, std::span(reinterpret_cast<const uint8_t*>(data.constData()),
                                            static_cast<size_t>(data.size())));
          });
  connect(socket, &QWebSocket::disconnected, this, [this, socket] { dropConnection(socket); });
}

void SimServer::dropConnection(QWebSocket* socket) {
  const auto it = connections_.find(socket);
  if (it == connections_.end()) return;
  // Qt itself closes a socket whose message passes the size limit; say so once.
  if (socket->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData) {
    logLine("unit " + it->second->callsign + "'s socket closed with 1009 (message too large)");
  }
  hub_.leave(it->second->unit);
  connections_.erase(it);
  socket->disconnect(this);
  socket->deleteLater();
}

void SimServer::routePairing() {
  http_.route("/api/radio/pair/start", QHttpServerRequest::Method::Post,
              [this](const QHttpServerRequest& request) {
                if (!isOwnHost(request)) return misdirected();
                const auto issued = desk_.issue();
                if (!issued) {
                  return jsonResponse({{"error", "too many pairing codes; try again later"}},
                                      QHttpServerResponder::StatusCode::TooManyRequests);
                }
                return jsonResponse({{"code", issued->code}, {"expires_in", issued->expiresIn}});
              });

  http_.route("/api/radio/pair/poll", QHttpServerRequest::Method::Get,
              [this](const QHttpServerRequest& request) {
                if (!isOwnHost(request)) return misdirected();
                const std::string code = field(QUrlQuery(request.url()), "code");
                const auto claim = desk_.poll(code);
                switch (claim.state) {
                  case PairingDesk::State::unknown:
                    return jsonResponse({{"error", "unknown or expired code"}},
                                        QHttpServerResponder::StatusCode::NotFound);
                  case PairingDesk::State::pending:
                    return jsonResponse({{"status", "pending"}});
                  case PairingDesk::State::approved:
                    break;
                }
                return jsonResponse({{"status", "claimed"}, {"token", claim.token}});
              });
}

void SimServer::routeApprovalPage() {
  auto unknownCode = [] {
    return htmlResponse(messagePage("Code not valid",
                                    "This pairing code is unknown or has expired. Start pairing "
                                    "again from the radio, then open the new link it gives."),
                        QHttpServerResponder::StatusCode::NotFound);
  };

  http_.route(
      "/radio/pair", QHttpServerRequest::Method::Get,
      [this, unknownCode](const QHttpServerRequest& request) {
        if (!isOwnHost(request)) return misdirected();
        const std::string code = field(QUrlQuery(request.url()), "code");
        switch (desk_.lookup(code)) {
          case PairingDesk::State::unknown:
            return unknownCode();
          case PairingDesk::State::approved:
            return htmlResponse(messagePage(
                "Already approved", "This radio has been approved; it connects by itself."));
          case PairingDesk::State::pending:
            break;
        }
        // Double-submit token: the form's hidden field must match this cookie, which a
        // page on another site can neither read nor send (SameSite=Strict).
        const std::string csrf = randomSecret(24);
        QHttpServerResponse response = htmlResponse(
            approvalFormPage(QString::fromStdString(code).trimmed().toUpper().toStdString(), csrf));
        response.addHeader("Set-Cookie", QByteArray(kCsrfCookie) + "=" +
                                             QByteArray::fromStdString(csrf) +
                                             "; Path=/radio/pair; HttpOnly; SameSite=Strict");
        return response;
      });

  http_.route(
      "/radio/pair", QHttpServerRequest::Method::Post,
      [this, unknownCode](const QHttpServerRequest& request) {
        if (!isOwnHost(request)) return misdirected();
        const QByteArray origin = header(request, "origin");
        const QByteArray fetchSite = header(request, "sec-fetch-site");
        const QUrlQuery form = formFields(request.body());
        const std::string csrf = field(form, "csrf");
        const bool sameOrigin =
            (origin.isEmpty() || origin == "http://" + header(request, "host")) &&
            (fetchSite.isEmpty() || fetchSite == "same-origin");
        if (!sameOrigin || csrf.empty() || csrf != cookie(request, kCsrfCookie)) {
          logLine("approval refused: it did not come from the approval page");
          return htmlResponse(messagePage("Approval refused",
                                          "This approval did not come from the approval page. "
                                          "Open the link from the radio again."),
                              QHttpServerResponder::StatusCode::Forbidden);
        }
        const std::string code = field(form, "code");
        if (desk_.lookup(code) != PairingDesk::State::pending) return unknownCode();
        const auto callsign = validCallsign(field(form, "callsign"));
        if (!callsign) {
          const std::string fresh = randomSecret(24);
          QHttpServerResponse response = htmlResponse(
              approvalFormPage(QString::fromStdString(code).trimmed().toUpper().toStdString(),
                               fresh, "Give a callsign of letters, digits and hyphens, up to 12."),
              QHttpServerResponder::StatusCode::BadRequest);
          response.addHeader("Set-Cookie", QByteArray(kCsrfCookie) + "=" +
                                               QByteArray::fromStdString(fresh) +
                                               "; Path=/radio/pair; HttpOnly; SameSite=Strict");
          return response;
        }
        desk_.approve(code, *callsign);
        const std::string session = randomSecret();
        sessions_[session] = *callsign;
        QHttpServerResponse response = htmlResponse(approvedPage(*callsign));
        response.addHeader("Set-Cookie", QByteArray(kSessionCookie) + "=" +
                                             QByteArray::fromStdString(session) +
                                             "; Path=/; HttpOnly; SameSite=Lax");
        return response;
      });
}

void SimServer::routeProfile() {
  http_.route("/api/me", QHttpServerRequest::Method::Get,
              [this](const QHttpServerRequest& request) {
                if (!isOwnHost(request)) return misdirected();
                std::optional<std::string> callsign;
                const QByteArray authorization = header(request, "authorization");
                if (authorization.startsWith("Bearer ")) {
                  const auto it = tokens_.find(authorization.mid(7).trimmed().toStdString());
                  if (it != tokens_.end()) callsign = it->second;
                } else if (const auto it = sessions_.find(cookie(request, kSessionCookie));
                           it != sessions_.end()) {
                  callsign = it->second;
                }
                if (!callsign) {
                  return jsonResponse({{"error", "not signed in"}},
                                      QHttpServerResponder::StatusCode::Unauthorized);
                }
                return jsonResponse({{"callsign", *callsign}, {"username", kSimUsername}});
              });
}

void SimServer::routeFaults() {
  http_.route("/sim/close", QHttpServerRequest::Method::Post,
              [this](const QHttpServerRequest& request) {
                if (!hookAllowed(request, "/sim/close")) {
                  return QHttpServerResponse(QHttpServerResponder::StatusCode::Forbidden);
                }
                const QUrlQuery query(request.url());
                const std::string callsign = query.queryItemValue("callsign").toStdString();
                const bool abort = query.queryItemValue("mode") == "abort";
                bool ok = false;
                const int code = query.queryItemValue("code").toInt(&ok);
                if (!abort && (!ok || code < 1000 || code > 4999)) {
                  return jsonResponse({{"error", "give code=1000..4999 or mode=abort"}},
                                      QHttpServerResponder::StatusCode::BadRequest);
                }
                // Acted on from the event loop: closing a socket may drop its connection
                // (and change connections_) at once.
                int affected = 0;
                for (auto& [socket, connection] : connections_) {
                  if (connection->callsign != callsign) continue;
                  ++affected;
                  QMetaObject::invokeMethod(
                      socket,
                      [socket, abort, code] {
                        if (abort) {
                          // The TCP connection ends without a close frame: the client sees 1006.
                          socket->abort();
                        } else {
                          socket->close(QWebSocketProtocol::CloseCode(code), "closed by the test");
                        }
                      },
                      Qt::QueuedConnection);
                }
                logLine("fault: " + std::string(abort ? "aborted " : "closed ") +
                        std::to_string(affected) + " socket(s) of " + callsign);
                return jsonResponse({{"affected", affected}});
              });

  http_.route("/sim/drop-all", QHttpServerRequest::Method::Post,
              [this](const QHttpServerRequest& request) {
                if (!hookAllowed(request, "/sim/drop-all")) {
                  return QHttpServerResponse(QHttpServerResponder::StatusCode::Forbidden);
                }
                const int affected = static_cast<int>(connections_.size());
                for (auto& [socket, connection] : connections_) {
                  QMetaObject::invokeMethod(socket, &QWebSocket::abort, Qt::QueuedConnection);
                }
                logLine("fault: dropped every socket (" + std::to_string(affected) + ")");
                return jsonResponse({{"affected", affected}});
              });

  http_.route("/sim/state", QHttpServerRequest::Method::Get,
              [this](const QHttpServerRequest& request) {
                if (!hookAllowed(request, "/sim/state")) {
                  return QHttpServerResponse(QHttpServerResponder::StatusCode::Forbidden);
                }
                auto state = hub_.state();
                state["pairing"] = {{"live_codes", desk_.liveCodes()}, {"tokens", tokens_.size()}};
                return jsonResponse(state);
              });
}

// The update host: the latest published version, the same for every platform.
void SimServer::routeUpdateHost() {
  http_.route("/version/latest", QHttpServerRequest::Method::Get,
              [this](const QHttpServerRequest& request) {
                if (!isOwnHost(request)) return misdirected();
                return jsonResponse({{"macos", {{"version", options_.latestVersion}}},
                                     {"linux", {{"version", options_.latestVersion}}}});
              });
}

}  // namespace kestrel::cadsim
