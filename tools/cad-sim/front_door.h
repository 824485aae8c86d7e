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
  size_t maxHeadBytes = 16 * 1024;         // a longer head gets 431
  size_t maxBodyBytes = 1024 * 1024;       // a longer declared body gets 413
  size_t maxConnections = 64;              // more at once are closed at once
  int headTimeoutMs = 10000;               // a head slower than this ends the connection
  int upgradeSendBufferBytes = 64 * 1024;  // the kernel's share of a radio socket's backlog
};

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

  FrontDoorLimits limits_;
  std::function<std::optional<std::string>(const RequestHead&)> refuseUpgrade_;
  std::function<void(const std::string&)> log_;
  std::set<QTcpSocket*> waiting_;  // read by the door, not yet handed over
  std::vector<QPointer<QTcpSocket>> open_;
};

}  // namespace kestrel::cadsim
