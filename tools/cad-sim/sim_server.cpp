#include "sim_server.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QUrlQuery>
#include <QWebSocket>

#include "common/diagnostics.h"

namespace kestrel::cadsim {
namespace {

constexpr int kRefusedTokenCode = 4401;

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
  return QHttpServerResponse("application/json", QByteArray::fromStdString(body.dump()), status);
}

}  // namespace

// One accepted radio socket and its place in the hub.
struct SimServer::Connection : HubPeer {
  QWebSocket* socket = nullptr;
  std::string callsign;
  RadioHub::UnitId unit = 0;

  void sendText(const std::string& text) override {
    socket->sendTextMessage(QString::fromStdString(text));
  }
  void sendBinary(std::span<const uint8_t> bytes) override {
    socket->sendBinaryMessage(QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                         static_cast<qsizetype>(bytes.size())));
  }
};

SimServer::SimServer(SimOptions options)
    : options_(std::move(options)),
      hub_(HubOptions{.secureCallsigns = options_.secureCallsigns,
                      .totSeconds = options_.totSeconds,
                      .timers = &timers_,
                      .log = logLine}) {
  routeRadioSocket();
  routeFaults();
  connect(&http_, &QAbstractHttpServer::newWebSocketConnection, this, &SimServer::acceptSockets);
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
  return http_.listen(QHostAddress::LocalHost, static_cast<quint16>(options_.port));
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
  const QUrl url = socket->requestUrl();
  const std::string token =
      QUrlQuery(url).queryItemValue("token", QUrl::FullyDecoded).toStdString();
  const auto unit = options_.units.find(token);
  if (url.path() != "/radio/ws" || token.empty() || unit == options_.units.end()) {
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

  auto connection = std::make_unique<Connection>();
  connection->socket = socket;
  connection->callsign = unit->second;
  connection->unit = hub_.join(unit->second, connection.get());
  const RadioHub::UnitId id = connection->unit;
  connections_[socket] = std::move(connection);

  connect(socket, &QWebSocket::textMessageReceived, this,
          [this, id](const QString& text) { hub_.handleText(id, text.toStdString()); });
  connect(socket, &QWebSocket::binaryMessageReceived, this, [this, id](const QByteArray& data) {
    hub_.handleBinary(id, std::span(reinterpret_cast<const uint8_t*>(data.constData()),
                                    static_cast<size_t>(data.size())));
  });
  connect(socket, &QWebSocket::disconnected, this, [this, socket] { dropConnection(socket); });
}

void SimServer::dropConnection(QWebSocket* socket) {
  const auto it = connections_.find(socket);
  if (it == connections_.end()) return;
  hub_.leave(it->second->unit);
  connections_.erase(it);
  socket->disconnect(this);
  socket->deleteLater();
}

void SimServer::routeFaults() {
  // Test hooks. The server listens on loopback only; the check keeps it so if that changes.
  auto loopbackOnly = [](const QHttpServerRequest& request) {
    return request.remoteAddress().isLoopback();
  };

  http_.route("/sim/close", QHttpServerRequest::Method::Post,
              [this, loopbackOnly](const QHttpServerRequest& request) {
                if (!loopbackOnly(request)) {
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
              [this, loopbackOnly](const QHttpServerRequest& request) {
                if (!loopbackOnly(request)) {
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
              [this, loopbackOnly](const QHttpServerRequest& request) {
                if (!loopbackOnly(request)) {
                  return QHttpServerResponse(QHttpServerResponder::StatusCode::Forbidden);
                }
                return jsonResponse(hub_.state());
              });
}

}  // namespace kestrel::cadsim
