// Whether a failed connection means the token was refused, on real sockets: only a server that
// was reached and said it does not accept the token (401 or 403 to the upgrade, or a refusing
// close code) makes the link give up; a unit that cannot reach its server, or whose server is
// away behind a proxy, keeps its token and keeps trying.
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <memory>
#include <vector>

#include "integration/radio/link_probe.h"
#include "support/program/cad_sim_process.h"

namespace kestrel::testing {
namespace {

// A TCP server on 127.0.0.1 that answers every request head with `answer` (nothing when empty)
// and then closes the connection, or keeps it open as a web server keeps a connection alive.
class CannedServer {
 public:
  explicit CannedServer(QByteArray answer, bool keepAlive = false)
      : answer_(std::move(answer)), keepAlive_(keepAlive) {
    qtApp();
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        held_.emplace_back(socket);
        QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] {
          if (answer_.isEmpty() || !socket->peek(socket->bytesAvailable()).contains("\r\n\r\n")) {
            return;
          }
          socket->readAll();
          socket->write(answer_);
          if (!keepAlive_) socket->disconnectFromHost();
        });
      }
    });
  }
  std::string url() const {
    return "ws://127.0.0.1:" + std::to_string(server_.serverPort()) + "/radio/ws?token=t";
  }

  int connections() const { return static_cast<int>(held_.size()); }

 private:
  QByteArray answer_;
  bool keepAlive_;
  QTcpServer server_;
  std::vector<std::unique_ptr<QTcpSocket>> held_;
};

std::string closedPortUrl() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 port = probe.serverPort();
  probe.close();  // nothing listens there now: connections are refused
  return "ws://127.0.0.1:" + std::to_string(port) + "/radio/ws?token=t";
}

// An answer as a web server or reverse proxy gives it: status line, headers, a small page.
QByteArray webServerAnswer(const QByteArray& status, bool keepAlive,
                           const QByteArray& extraHeaders = {}) {
  const QByteArray body = "<html>\r\n<head><title>" + status +
                          "</title></head>\r\n<body>\r\n<center><h1>" + status +
                          "</h1></center>\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n";
  return "HTTP/1.1 " + status + "\r\nServer: nginx\r\nDate: Tue, 15 Dec 2026 09:00:00 GMT\r\n" +
         "Content-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size()) +
         "\r\nConnection: " + (keepAlive ? "keep-alive" : "close") + "\r\n" + extraHeaders +
         "\r\n" + body;
}

struct RefusalCase {
  const char* name;
  std::function<std::string()> url;  // called once the servers are up
  bool givesUp;
  size_t socketsBeforeGivingUp;  // with givesUp
};

TEST(LinkRefusalTest, OnlyAServerThatRefusesTheSocketEndsTheLink) {
  constexpr int kLimit = 3;
  CannedServer silent("");
  CadSimProcess sim;
  ASSERT_TRUE(sim.running());

  const RefusalCase cases[] = {
      {"connection refused", closedPortUrl, false, 0},
      {"name that does not resolve",
       [] { return std::string("ws://kestrel-test.invalid/radio/ws?token=t"); }, false, 0},
      {"no answer: time-out", [&] { return silent.url(); }, false, 0},
      {"close 4401 after the upgrade", [&] { return sim.socketUrl("unknown-token"); }, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LinkProbe probe(c.url(), {.backoffMs = {20}, .handshakeFailureLimit = kLimit},
                    {.openTimeoutMs = 300});
    probe.link->connect();
    if (c.givesUp) {
      ASSERT_TRUE(probe.waitForEvent("auth_failure", 10000));
      EXPECT_EQ(probe.count("state:connecting"), c.socketsBeforeGivingUp);
      runLoopFor(200);  // and nothing more is tried
      EXPECT_EQ(probe.count("state:connecting"), c.socketsBeforeGivingUp);
    } else {
      // Twice the limit, and still trying.
      EXPECT_TRUE(waitFor([&] { return probe.count("state:connecting") >= 2 * kLimit; }, 20000));
      EXPECT_EQ(probe.count("auth_failure"), 0u);
    }
  }
}

// Only 401 and 403 say the token is not accepted, whether the server closes the connection
// after its answer or keeps it alive, and whichever Qt reports first, the error or the close.
// Every other answer is an outage (a proxy whose server restarts, a rate limit, a redirect, a
// wrong path): the link keeps its token and keeps trying.
TEST(LinkRefusalTest, OnlyUnauthorizedAndForbiddenCountAsARefusedTokenKeptAliveOrClosed) {
  constexpr int kLimit = 3;
  const QByteArray statuses[] = {"401 Unauthorized",
                                 "403 Forbidden",
                                 "404 Not Found",
                                 "429 Too Many Requests",
                                 "500 Internal Server Error",
                                 "502 Bad Gateway",
                                 "503 Service Temporarily Unavailable",
                                 "301 Moved Permanently"};
  for (const QByteArray& status : statuses) {
    for (const bool keepAlive : {true, false}) {
      const bool refusesToken = status.startsWith("401") || status.startsWith("403");
      SCOPED_TRACE(status.toStdString() + (keepAlive ? ", kept alive" : ", then closed"));
      const QByteArray location =
          status.startsWith("301") ? "Location: https://cad.example.net/radio/ws\r\n" : "";
      CannedServer server(webServerAnswer(status, keepAlive, location), keepAlive);
      LinkProbe probe(server.url(), {.backoffMs = {20}, .handshakeFailureLimit = kLimit},
                      {.openTimeoutMs = 5000});
      probe.link->connect();
      if (refusesToken) {
        ASSERT_TRUE(probe.waitForEvent("auth_failure", 10000));
        EXPECT_EQ(probe.count("state:connecting"), size_t(kLimit));
        runLoopFor(200);  // and nothing more is tried
        EXPECT_EQ(probe.count("state:connecting"), size_t(kLimit));
      } else {
        // Three times the limit, and still trying: each answer ended its socket (an answer
        // kept alive does not wait for the open time-out of 5 s).
        EXPECT_TRUE(waitFor([&] { return server.connections() >= 3 * kLimit; }, 4000));
        EXPECT_EQ(probe.count("auth_failure"), 0u);
      }
    }
  }
}

}  // namespace
}  // namespace kestrel::testing
