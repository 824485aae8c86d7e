// The server's listening socket. Reads the head of each new connection's first request before
// the HTTP server sees it, so a WebSocket upgrade that a page elsewhere started can be refused
// with 403 before any handshake, and so no single connection can make the server buffer
// without bound. Everything it lets through reaches the HTTP server untouched.
#pragma once

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::cadsim {

// The head of a request: its method and target, and its header fields with lower-case names.
struct RequestHead {
  std::string method;
  std::string target;
  std::map<std::string, std::string> fields;

  std::string field(const std::string& lowerName) const {
    const auto it = fields.find(lowerName);
    return it == fields.end() ? std::string() : it->second;
  }
  bool isWebSocketUpgrade() const;
};

// None when `bytes` holds no complete head yet; a head with an empty method when it is not
// one (the connection is then refused).
std::optional<RequestHead> parseRequestHead(const std::string& bytes);

struct FrontDoorLimits {
  size_t maxHeadBytes = 16 * 1024;    // a longer head gets 431
  size_t maxBodyBytes = 1024 * 1024;  // a longer declared body gets 413
  // More at once are closed at once, unless a kept-alive HTTP connection sits idle: the one
  // idle longest makes room.
  size_t maxConnections = 64;
  int headTimeoutMs = 10000;               // a head slower than this ends the connection
  int idleTimeoutMs = 10000;               // an HTTP connection silent this long is closed
  int upgradeSendBufferBytes = 64 * 1024;  // the kernel's share of a radio socket's backlog
};

// Follows the requests of one kept-alive HTTP connection through the bytes its peer sends,
// so that every request, not only the first, is held to the head and body limits.
class RequestStream {
 public:
  struct Refusal {
    const char* status;
    std::string why;
  };
  struct Outcome {
    std::optional<Refusal> refusal;      // the connection must end with this answer
    std::optional<RequestHead> upgrade;  // a WebSocket upgrade: the HTTP stream ends here
  };

  explicit RequestStream(const FrontDoorLimits& limits) : limits_(limits) {}
  // Takes the next bytes the peer sent.
  Outcome feed(std::string_view bytes);
  // Between requests, with nothing of the next one yet.
  bool idle() const { return bodyLeft_ == 0 && head_.empty(); }

 private:
  FrontDoorLimits limits_;
  std::string head_;     // the next request's head so far
  size_t bodyLeft_ = 0;  // body bytes of the current request still to come
};

// The checks every request head passes: a well-formed head, a declared body within the limit
// and no chunked body. None when it passes.
std::optional<RequestStream::Refusal> checkRequestHead(const RequestHead& head,
                                                       const FrontDoorLimits& limits,
                                                       size_t* declaredBody);

class FrontDoor : public QTcpServer {
  Q_OBJECT

 public:
  // `refuseUpgrade` gives the reason to refuse a WebSocket upgrade with 403, or none.
  // `log` gets one line per refusal.
  FrontDoor(FrontDoorLimits limits,
            std::function<std::optional<std::string>(const RequestHead&)> refuseUpgrade,
            std::function<void(const std::string&)> log, QObject* parent = nullptr);

 protected:
  void incomingConnection(qintptr descriptor) override;

 private:
  void inspect(QTcpSocket* socket);
  void release(QTcpSocket* socket);
  void refuse(QTcpSocket* socket, const char* status, const std::string& why);
  void handOver(QTcpSocket* socket, bool upgrade);
  void keepWatching(QTcpSocket* socket);
  void watchKept(QTcpSocket* socket);
  void forget(QTcpSocket* socket);
  bool evictIdle();

  // A handed-over HTTP connection: its requests as they stream in, and when it last spoke.
  struct Kept {
    RequestStream stream;
    qint64 lastActiveMs = 0;
  };

  FrontDoorLimits limits_;
  std::function<std::optional<std::string>(const RequestHead&)> refuseUpgrade_;
  std::function<void(const std::string&)> log_;
  std::set<QTcpSocket*> waiting_;     // read by the door, not yet handed over
  std::map<QTcpSocket*, Kept> kept_;  // handed over for HTTP, still watched
  std::vector<QPointer<QTcpSocket>> open_;
};

}  // namespace kestrel::cadsim
