// The development server's connections: idle kept-alive connections cannot take every place,
// every request on a kept-alive connection is held to the limits, and one token cannot open
// sockets without end.
#include <gtest/gtest.h>

#include <QTcpSocket>
#include <QWebSocket>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "support/program/cad_sim_process.h"

namespace kestrel::testing {
namespace {

// A raw HTTP/1.1 connection that keeps itself alive between requests.
class RawConnection {
 public:
  explicit RawConnection(const CadSimProcess& sim)
      : host_("127.0.0.1:" + std::to_string(sim.port())) {
    socket_.connectToHost("127.0.0.1", quint16(sim.port()));
    waitFor([&] { return socket_.state() == QAbstractSocket::ConnectedState; });
  }
  bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }

  // Sends `head` (its request line and fields; Host is added) and `body`; the status of the
  // answer, or 0 when the connection ended without one.
  int send(const std::string& requestLine, const std::string& fields = "",
           const QByteArray& body = {}) {
    socket_.write(
        QByteArray::fromStdString(requestLine + "\r\nHost: " + host_ + "\r\n" + fields + "\r\n") +
        body);
    QByteArray answer;
    waitFor([&] {
      answer += socket_.readAll();
      const auto end = answer.indexOf("\r\n\r\n");
      if (end >= 0) {
        // The whole answer, body included, before the next request.
        const auto at = answer.toLower().indexOf("content-length:");
        const int length =
            at < 0 ? 0
                   : answer.mid(at + 15, answer.indexOf("\r\n", at) - at - 15).trimmed().toInt();
        if (answer.size() >= end + 4 + length) return true;
      }
      return socket_.state() != QAbstractSocket::ConnectedState;
    });
    const auto parts = answer.split(' ');
    return parts.size() > 1 ? parts[1].toInt() : 0;
  }

 private:
  std::string host_;
  QTcpSocket socket_;
};

TEST(ConnectionLimitsSimTest, IdleKeptAliveConnectionsCannotLockUnitsOut) {
  CadSimProcess sim({"--unit", "tok-a=A"});
  ASSERT_TRUE(sim.running());
  // Every place the server has, taken by connections that asked once and then say nothing.
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < 64; ++i) {
    idle.push_back(std::make_unique<RawConnection>(sim));
    ASSERT_EQ(idle.back()->send("GET /version/latest HTTP/1.1"), 200) << i;
  }
  QWebSocket unit;
  bool opened = false;
  QObject::connect(&unit, &QWebSocket::connected, [&] { opened = true; });
  unit.open(QUrl(QString::fromStdString(sim.socketUrl("tok-a"))));
  EXPECT_TRUE(waitFor([&] { return opened; }, 5000)) << "the unit was locked out";
  EXPECT_EQ(sim.request("GET", "/sim/state").first, 200);
}

TEST(ConnectionLimitsSimTest, EveryRequestOnAKeptAliveConnectionIsHeldToTheLimits) {
  CadSimProcess sim;
  ASSERT_TRUE(sim.running());
  struct Case {
    const char* name;
    std::string requestLine, fields;
    int status;
  };
  const Case cases[] = {
      {"a body past 1 MiB", "POST /api/radio/pair/start HTTP/1.1", "Content-Length: 2000000\r\n",
       413},
      {"a chunked body", "POST /api/radio/pair/start HTTP/1.1", "Transfer-Encoding: chunked\r\n",
       413},
      {"a head past 16 KiB", "GET /version/latest HTTP/1.1",
       "X-Filler: " + std::string(17 * 1024, 'x') + "\r\n", 431},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawConnection connection(sim);
    ASSERT_EQ(connection.send("GET /version/latest HTTP/1.1"), 200);
    ASSERT_EQ(connection.send("GET /version/latest HTTP/1.1"), 200);  // kept alive
    EXPECT_EQ(connection.send(c.requestLine, c.fields), c.status);
    EXPECT_TRUE(waitFor([&] { return !connection.connected(); }));
  }
}

TEST(ConnectionLimitsSimTest, OneTokenHoldsAtMostFourSocketsAndTheNewestGetsIn) {
  CadSimProcess sim({"--unit", "tok-a=A"});
  ASSERT_TRUE(sim.running());
  std::vector<int> closeCodes(5, 0);  // outlives the sockets, whose last close it records
  std::vector<std::unique_ptr<QWebSocket>> sockets;
  for (int i = 0; i < 5; ++i) {
    auto socket = std::make_unique<QWebSocket>();
    QWebSocket* raw = socket.get();
    bool opened = false;
    QObject::connect(raw, &QWebSocket::connected, [&opened] { opened = true; });
    QObject::connect(raw, &QWebSocket::disconnected,
                     [&closeCodes, raw, i] { closeCodes[size_t(i)] = raw->closeCode(); });
    raw->open(QUrl(QString::fromStdString(sim.socketUrl("tok-a"))));
    ASSERT_TRUE(waitFor([&] { return opened; })) << i;
    sockets.push_back(std::move(socket));
  }
  ASSERT_TRUE(waitFor([&] { return closeCodes[0] != 0; }));
  EXPECT_EQ(closeCodes[0], 4000);  // an ordinary drop, not a refused token
  runLoopFor(200);
  for (int i = 1; i < 5; ++i) EXPECT_EQ(closeCodes[size_t(i)], 0) << i;
  const auto state = nlohmann::json::parse(sim.request("GET", "/sim/state").second.toStdString());
  EXPECT_EQ(state["units"].size(), 4u);
}

}  // namespace
}  // namespace kestrel::testing
