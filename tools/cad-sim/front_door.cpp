#include "front_door.h"

#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <charconv>

namespace kestrel::cadsim {
namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

bool RequestHead::isWebSocketUpgrade() const {
  return lower(field("upgrade")) == "websocket";
}

std::optional<RequestHead> parseRequestHead(const std::string& bytes) {
  const auto end = bytes.find("\r\n\r\n");
  if (end == std::string::npos) return std::nullopt;
  RequestHead head;
  size_t at = 0;
  bool first = true;
  while (at < end) {
    const auto lineEnd = bytes.find("\r\n", at);
    const std::string line = bytes.substr(at, lineEnd - at);
    at = lineEnd + 2;
    if (first) {
      first = false;
      const auto space = line.find(' ');
      const auto second = space == std::string::npos ? space : line.find(' ', space + 1);
      if (space == 0 || second == std::string::npos) return RequestHead{};
      head.method = line.substr(0, space);
      head.target = line.substr(space + 1, second - space - 1);
      continue;
    }
    const auto colon = line.find(':');
    if (colon == std::string::npos || colon == 0) return RequestHead{};
    // A repeated field is refused rather than guessed at: two Origins or two Hosts are how a
    // check and the server that acts on it come to read different values.
    const std::string name = lower(line.substr(0, colon));
    if (!head.fields.emplace(name, trim(line.substr(colon + 1))).second &&
        (name == "host" || name == "origin" || name == "content-length" || name == "upgrade")) {
      return RequestHead{};
    }
  }
  return head;
}

FrontDoor::FrontDoor(FrontDoorLimits limits,
                     std::function<std::optional<std::string>(const RequestHead&)> refuseUpgrade,
                     std::function<void(const std::string&)> log, QObject* parent)
    : QTcpServer(parent),
      limits_(limits),
      refuseUpgrade_(std::move(refuseUpgrade)),
      log_(std::move(log)) {}

void FrontDoor::incomingConnection(qintptr descriptor) {
  auto* socket = new QTcpSocket(this);
  if (!socket->setSocketDescriptor(descriptor)) {
    socket->deleteLater();
    return;
  }
  // Counted while connected, whoever owns the socket by then.
  std::erase_if(open_, [](const QPointer<QTcpSocket>& s) {
    return !s || s->state() == QAbstractSocket::UnconnectedState;
  });
  if (open_.size() >= limits_.maxConnections) {
    log_("connection refused: " + std::to_string(open_.size()) + " already open");
    socket->abort();
    socket->deleteLater();
    return;
  }
  open_.emplace_back(socket);
  // Until the HTTP server takes it, the socket's input stays in its buffer: a head that never
  // ends may not grow it past the limit.
  socket->setReadBufferSize(static_cast<qint64>(limits_.maxHeadBytes) + 1);
  connect(socket, &QTcpSocket::readyRead, this, [this, socket] { inspect(socket); });
  waiting_.insert(socket);
  // Only while the door holds it: once handed over, the socket belongs to the HTTP server.
  connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
    waiting_.erase(socket);
    socket->deleteLater();
  });
  QTimer::singleShot(limits_.headTimeoutMs, socket, [this, socket] {
    if (!waiting_.contains(socket)) return;
    log_("connection dropped: no request within " + std::to_string(limits_.headTimeoutMs) + " ms");
    socket->abort();
  });
  inspect(socket);
}

void FrontDoor::inspect(QTcpSocket* socket) {
  if (!waiting_.contains(socket)) return;
  const QByteArray buffered = socket->peek(socket->bytesAvailable());
  const auto head = parseRequestHead(buffered.toStdString());
  if (!head) {
    if (static_cast<size_t>(buffered.size()) > limits_.maxHeadBytes) {
      refuse(socket, "431 Request Header Fields Too Large", "request head too long");
    }
    return;
  }
  if (head->method.empty()) return refuse(socket, "400 Bad Request", "malformed request head");
  const std::string length = head->field("content-length");
  size_t declared = 0;
  if (!length.empty()) {
    const auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), declared);
    if (ec != std::errc() || end != length.data() + length.size()) {
      return refuse(socket, "400 Bad Request", "malformed Content-Length");
    }
  }
  if (declared > limits_.maxBodyBytes || !head->field("transfer-encoding").empty()) {
    return refuse(socket, "413 Content Too Large", "request body too large or not sized");
  }
  const bool upgrade = head->isWebSocketUpgrade();
  if (upgrade) {
    if (const auto why = refuseUpgrade_(*head)) return refuse(socket, "403 Forbidden", *why);
  }
  handOver(socket, upgrade);
}

// Stops the door's own handling of the socket; it still counts the socket while connected.
void FrontDoor::release(QTcpSocket* socket) {
  waiting_.erase(socket);
  disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
  disconnect(socket, &QTcpSocket::disconnected, this, nullptr);
}

void FrontDoor::refuse(QTcpSocket* socket, const char* status, const std::string& why) {
  log_("request refused (" + std::string(status).substr(0, 3) + "): " + why);
  release(socket);
  connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  socket->write(QByteArray("HTTP/1.1 ") + status +
                "\r\nContent-Type: text/plain\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  socket->disconnectFromHost();
}

void FrontDoor::handOver(QTcpSocket* socket, bool upgrade) {
  release(socket);
  // The HTTP server reads a request whole before acting on it; this bounds what one
  // connection can make it hold, for this request and every later one on the connection.
  socket->setReadBufferSize(static_cast<qint64>(limits_.maxHeadBytes + limits_.maxBodyBytes));
  // The kernel's send buffer would otherwise grow to megabytes for a radio socket whose peer
  // stops reading, hiding the backlog the server bounds itself.
  if (upgrade) {
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption,
                            limits_.upgradeSendBufferBytes);
  }
  addPendingConnection(socket);
  emit newConnection();
  // The request is already buffered: the HTTP server waits for a readyRead that would not
  // come again on its own.
  QMetaObject::invokeMethod(socket, "readyRead", Qt::QueuedConnection);
}

}  // namespace kestrel::cadsim
