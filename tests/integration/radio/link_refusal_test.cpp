// Whether a failed connection means the token was refused, on real sockets: only a server that
// was reached and refused the socket (an HTTP answer other than 101, or a refusing close code)
// makes the link give up; a unit that cannot reach its server keeps its token and keeps trying.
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
// and keeps the connections it takes.
class CannedServer {
 public:
  explicit CannedServer(QByteArray answer) : answer_(std::move(answer)) {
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
          socket->disconnectFromHost();
        });
      }
    });
  }
  std::string url() const {
    return "ws://127.0.0.1:" + std::to_string(server_.serverPort()) + "/radio/ws?token=t";
  }

 private:
  QByteArray answer_;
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

QByteArray refusal(const char* status) {
  return QByteArray("HTTP/1.1 ") + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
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
  CannedServer unauthorized(refusal("401 Unauthorized"));
  CannedServer forbidden(refusal("403 Forbidden"));
  CadSimProcess sim;
  ASSERT_TRUE(sim.running());

  const RefusalCase cases[] = {
      {"connection refused", closedPortUrl, false, 0},
      {"name that does not resolve",
       [] { return std::string("ws://kestrel-test.invalid/radio/ws?token=t"); }, false, 0},
      {"no answer: time-out", [&] { return silent.url(); }, false, 0},
      {"HTTP 401 to the upgrade", [&] { return unauthorized.url(); }, true, kLimit},
      {"HTTP 403 to the upgrade", [&] { return forbidden.url(); }, true, kLimit},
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

}  // namespace
}  // namespace kestrel::testing
