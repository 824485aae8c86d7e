#include "front_door.h"

#include <QDateTime>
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

std::optional<RequestStream::Refusal> checkRequestHead(const RequestHead& head,
                                                       const FrontDoorLimits& limits,
                                                       size_t* declaredBody) {
  if (head.method.empty())
    return RequestStream::Refusal{"400 Bad Request", "malformed request head"};
  const std::string length = head.field("content-length");
  size_t declared = 0;
  if (!length.empty()) {
    const auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), declared);
    if (ec != std::errc() || end != length.data() + length.size()) {
      return RequestStream::Refusal{"400 Bad Request", "malformed Content-Length"};
    }
  }
  if (declared > limits.maxBodyBytes || !head.field("transfer-encoding").empty()) {
    return RequestStream::Refusal{"413 Content Too Large", "request body too large or not sized"};
  }
  if (declaredBody) *declaredBody = declared;
  return std::nullopt;
}

RequestStream::Outcome RequestStream::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    if (bodyLeft_ > 0) {
      const size_t take = std::min(bodyLeft_, bytes.size());
      bodyLeft_ -= take;
      bytes.remove_prefix(take);
      continue;
    }
    const size_t before = head_.size();
    head_.append(
        bytes.substr(0, limits_.maxHeadBytes + 1 - std::min(before, limits_.maxHeadBytes)));
    const auto end = head_.find("\r\n\r\n");
    if (end == std::string::npos) {
      if (head_.size() > limits_.maxHeadBytes) {
        return {Refusal{"431 Request Header Fields Too Large", "request head too long"}, {}};
      }
      return {};  // the rest of the head comes later
    }
    const size_t headBytes = end + 4;
    if (headBytes > limits_.maxHeadBytes) {
      return {Refusal{"431 Request Header Fields Too Large", "request head too long"}, {}};
    }
    const auto head = parseRequestHead(head_.substr(0, headBytes));
    bytes.remove_prefix(headBytes - before);
    head_.clear();
    if (!head) return {Refusal{"400 Bad Request", "malformed request head"}, {}};
    if (auto refusal = checkRequestHead(*head, limits_, &bodyLeft_)) return {refusal, {}};
    if (head->isWebSocketUpgrade()) return {{}, *head};
  }
  return {};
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
  if (open_.size() >= limits_.maxConnections && evictIdle()) {
    std::erase_if(open_, [](const QPointer<QTcpSocket>& s) {
      return !s || s->state() == QAbstractSocket::UnconnectedState;
    });
  }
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
  if (auto refusal = checkRequestHead(*head, limits_, nullptr)) {
    return refuse(socket, refusal->status, refusal->why);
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
  } else {
    keepWatching(socket);  // connected before the HTTP server's own reader, so it reads first
  }
  addPendingConnection(socket);
  emit newConnection();
  // The request is already buffered: the HTTP server waits for a readyRead that would not
  // come again on its own.
  QMetaObject::invokeMethod(socket, "readyRead", Qt::QueuedConnection);
}

// The HTTP server reads a kept-alive connection's later requests itself. The door stays in
// front: its reader runs before the server's on every arrival and sees exactly the bytes the
// server has not read yet, so each request is held to the limits before the server reads it.
// A connection silent for the idle time-out is closed, so idle connections cannot hold every
// place the server has.
void FrontDoor::keepWatching(QTcpSocket* socket) {
  kept_.emplace(socket, Kept{RequestStream(limits_), QDateTime::currentMSecsSinceEpoch()});
  connect(socket, &QTcpSocket::readyRead, this, [this, socket] { watchKept(socket); });
  auto* idle = new QTimer(socket);
  idle->setObjectName("kestrel-idle");
  idle->setSingleShot(true);
  connect(idle, &QTimer::timeout, this, [this, socket] {
    if (!kept_.contains(socket)) return;
    log_("idle connection closed after " + std::to_string(limits_.idleTimeoutMs) + " ms");
    forget(socket);
    socket->abort();
  });
  auto active = [this, socket, idle] {
    if (auto it = kept_.find(socket); it != kept_.end()) {
      it->second.lastActiveMs = QDateTime::currentMSecsSinceEpoch();
      idle->start(limits_.idleTimeoutMs);
    }
  };
  connect(socket, &QTcpSocket::bytesWritten, this, active);
  connect(socket, &QTcpSocket::readyRead, this, active);
  connect(socket, &QTcpSocket::disconnected, this, [this, socket] { forget(socket); });
  idle->start(limits_.idleTimeoutMs);
}

void FrontDoor::watchKept(QTcpSocket* socket) {
  const auto it = kept_.find(socket);
  if (it == kept_.end()) return;
  const QByteArray fresh = socket->peek(socket->bytesAvailable());
  const auto outcome = it->second.stream.feed(std::string_view(fresh.constData(), fresh.size()));
  if (outcome.refusal) {
    log_("request refused (" + std::string(outcome.refusal->status).substr(0, 3) +
         ") on a kept-alive connection: " + outcome.refusal->why);
    forget(socket);
    // Answered and cut off at once, before the HTTP server reads a byte of it.
    socket->write(QByteArray("HTTP/1.1 ") + outcome.refusal->status +
                  "\r\nContent-Type: text/plain\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->flush();
    socket->abort();
    return;
  }
  if (outcome.upgrade) {
    // From here on the connection carries WebSocket frames, which the socket's own limits
    // bound; the server checks the upgrade's origin itself.
    forget(socket);
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption,
                            limits_.upgradeSendBufferBytes);
  }
}

void FrontDoor::forget(QTcpSocket* socket) {
  if (kept_.erase(socket) == 0) return;
  disconnect(socket, nullptr, this, nullptr);
  if (auto* idle = socket->findChild<QTimer*>("kestrel-idle")) idle->stop();
}

// Closes the kept-alive connection that has been idle longest, between requests and with
// nothing left to send; whether there was one.
bool FrontDoor::evictIdle() {
  QTcpSocket* oldest = nullptr;
  qint64 oldestMs = 0;
  for (const auto& [socket, kept] : kept_) {
    if (!kept.stream.idle() || socket->bytesToWrite() > 0 || socket->bytesAvailable() > 0) continue;
    if (!oldest || kept.lastActiveMs < oldestMs) {
      oldest = socket;
      oldestMs = kept.lastActiveMs;
    }
  }
  if (!oldest) return false;
  log_("idle connection closed to make room");
  forget(oldest);
  oldest->abort();
  return true;
}

}  // namespace kestrel::cadsim
