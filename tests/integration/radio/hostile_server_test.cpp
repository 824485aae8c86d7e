// The radio against a bad or broken server: a scripted server on 127.0.0.1 that sends what no
// CAD server should. The link and the unit stay up, answer the next "tune", keep their buffers
// within their caps, and reconnect when the connection cannot go on.
#include <gtest/gtest.h>

// clang-format off
// Before Qt, whose `emit` keyword would clash with its method of that name.
#include "support/fakes/fake_command_channel.h"
// clang-format on

#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>
#include <functional>
#include <nlohmann/json.hpp>

#include "link_probe.h"
#include "panel/audio/jitter_buffer.h"
#include "panel/platform/qt/qt_timers.h"
#include "panel/radio/pairing/device_token.h"
#include "support/program/radio_unit.h"

namespace kestrel::testing {
namespace {

using nlohmann::json;
using panel::ConnectionState;

const std::string kTuned =
    R"({"type":"tuned","data":{"freq":"460.500","freq_khz":460500,"label":"PH1 COMM",)"
    R"("secure":false,"authorized":true}})";

// A WebSocket server whose answers the test scripts: `onText` runs for every text message a
// client sends, with the client's socket and the connection's number (from 1).
class ScriptedServer {
 public:
  ScriptedServer() {
    qtApp();
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QWebSocketServer::newConnection, [this] {
      while (QWebSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(&server_);
        const int number = ++connections;
        QObject::connect(socket, &QWebSocket::textMessageReceived,
                         [this, socket, number](const QString& text) {
                           received.push_back(text.toStdString());
                           if (onText) onText(*socket, number, json::parse(text.toStdString()));
                         });
      }
    });
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()); }
  std::string url() const {
    return "ws://127.0.0.1:" + std::to_string(server_.serverPort()) + "/radio/ws?token=t";
  }

  // Closes every client's socket with `code`.
  void closeAll(QWebSocketProtocol::CloseCode code) {
    for (QWebSocket* socket : server_.findChildren<QWebSocket*>()) socket->close(code);
  }

  std::function<void(QWebSocket&, int connection, const json& message)> onText;
  int connections = 0;
  std::vector<std::string> received;

 private:
  QWebSocketServer server_{"scripted", QWebSocketServer::NonSecureMode};
};

QByteArray frame(uint32_t seq, size_t packetBytes) {
  QByteArray bytes(int(5 + packetBytes), '\x42');
  bytes[0] = 1;
  bytes[1] = char(seq >> 24);
  bytes[2] = char(seq >> 16);
  bytes[3] = char(seq >> 8);
  bytes[4] = char(seq);
  return bytes;
}

TEST(HostileServerTest, MalformedControlMessagesChangeNothingAndTheNextTuneIsAnswered) {
  ScriptedServer server;
  server.onText = [](QWebSocket& socket, int, const json& message) {
    if (message["type"] != "tune") return;
    const std::string nested(20000, '[');
    const std::vector<std::string> garbage = {
        "",
        "not json {",
        "null",
        "[1,2]",
        "42",
        R"("tuned")",
        R"({"data":{}})",
        R"({"type":5,"data":{}})",
        R"({"type":"tuned"})",
        R"({"type":"tuned","data":[]})",
        R"({"type":"tuned","data":"460.500"})",
        R"({"type":"no_such_type","data":{}})",
        R"({"type":"tx_granted","data":{"spurious":true}})",
        R"({"type":"tx_denied","data":{"reason":{"nested":[1,2]}}})",
        R"({"type":"tx_begin","data":[1]})",
        R"({"type":"emergency_ack","data":{"cad":"yes","scope":[1]}})",
        nested + std::string(20000, ']'),  // deep, but inside the size limit
        nested,                            // deep and unterminated
        R"({"type":"tune_rejected","data":{"reason":")" + std::string(60000, 'x') + "\"}}",
        "\xff\xfe invalid utf-8",
    };
    for (const auto& text : garbage) socket.sendTextMessage(QString::fromStdString(text));
    // Wrong member types: read leniently, the rest of the channel still shown.
    socket.sendTextMessage(
        R"({"type":"tuned","data":{"freq":5,"freq_khz":"x","label":["a"],"secure":"yes",)"
        R"("authorized":null}})");
    socket.sendTextMessage(
        R"({"type":"tuned","data":{"freq":"","freq_khz":1e308,"label":"","secure":false}})");
    socket.sendTextMessage(QString::fromStdString(kTuned));
  };
  LinkProbe probe(server.url());
  probe.link->connect();
  ASSERT_TRUE(probe.waitForState(ConnectionState::open));
  probe.link->tune("460500");
  ASSERT_TRUE(probe.waitForEvent("tuned:460.500"));

  EXPECT_EQ(probe.count("tx_granted"), 1u);  // the spurious grant: a known type, no data needed
  EXPECT_EQ(probe.tuned.size(), 3u);
  EXPECT_EQ(probe.link->tunedTo(), "460.500");
  EXPECT_EQ(server.connections, 1);
  EXPECT_EQ(probe.link->connectionState(), ConnectionState::open);
}

TEST(HostileServerTest, AMessageOverTheLimitEndsTheConnectionAndTheLinkReconnects) {
  ScriptedServer server;
  server.onText = [](QWebSocket& socket, int connection, const json& message) {
    if (message["type"] != "tune") return;
    if (connection == 1) {
      socket.sendTextMessage(QString(64 * 1024 + 1, 'x'));
    } else {
      socket.sendTextMessage(QString::fromStdString(kTuned));
    }
  };
  LinkProbe probe(server.url(), {.backoffMs = {50}});
  probe.link->connect();
  ASSERT_TRUE(probe.waitForState(ConnectionState::open));
  probe.link->tune("460500");
  ASSERT_TRUE(probe.waitForEvent("tuned:460.500"));
  EXPECT_EQ(server.connections, 2);
  EXPECT_EQ(probe.count("auth_failure"), 0u);
}

TEST(HostileServerTest, AudioFramesThatNoRadioSendsAreIgnoredAndAFloodIsDelivered) {
  ScriptedServer server;
  constexpr int kFlood = 3000;
  server.onText = [](QWebSocket& socket, int, const json& message) {
    if (message["type"] != "tune") return;
    for (const QByteArray& bad :
         {QByteArray(), QByteArray(1, '\x01'), frame(7, 0), frame(8, 3829)}) {
      socket.sendBinaryMessage(bad);
    }
    QByteArray foreign = frame(9, 10);
    foreign[0] = 2;
    socket.sendBinaryMessage(foreign);
    socket.sendBinaryMessage(frame(10, 3828));  // the largest packet a radio sends
    for (int i = 0; i < kFlood; ++i) socket.sendBinaryMessage(frame(uint32_t(100 + i), 40));
    socket.sendTextMessage(QString::fromStdString(kTuned));
  };
  LinkProbe probe(server.url());
  probe.link->connect();
  ASSERT_TRUE(probe.waitForState(ConnectionState::open));
  probe.link->tune("460500");
  ASSERT_TRUE(probe.waitForEvent("tuned:460.500", 20000));
  ASSERT_EQ(probe.audio.size(), size_t(1 + kFlood));
  EXPECT_EQ(probe.audio.front().first, 10u);
  EXPECT_EQ(probe.audio.back().first, uint32_t(100 + kFlood - 1));
}

// An HTTP server whose pairing codes die as they are issued (expires_in 1e-9) and whose polls
// all answer 404; everything else is 404 too.
class AbsurdPairingServer {
 public:
  AbsurdPairingServer() {
    qtApp();
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(&server_);
        QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] {
          const QByteArray head = socket->peek(socket->bytesAvailable());
          if (!head.contains("\r\n\r\n")) return;
          socket->readAll();
          QByteArray status = "404 Not Found", body = "{}";
          if (head.startsWith("POST /api/radio/pair/start")) {
            status = "200 OK";
            body =
                R"({"code":"CODE-)" + QByteArray::number(++codesIssued) + R"(","expires_in":1e-9})";
          }
          socket->write("HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\n" +
                        "Content-Length: " + QByteArray::number(body.size()) +
                        "\r\nConnection: close\r\n\r\n" + body);
          socket->disconnectFromHost();
        });
      }
    });
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()); }
  int codesIssued = 0;

 private:
  QTcpServer server_;
};

TEST(HostileServerTest, CodesThatDieAtOnceNeitherStormTheServerNorOpenATabEach) {
  AbsurdPairingServer server;
  panel::QtTimers timers;
  panel::testing::FakeCommandChannel shell(timers);
  panel::testing::RadioUnit unit(server.origin(), {.realtime = true}, &shell);
  unit.start();
  runLoopFor(4500);  // the unit asks at 0, 2 and 4 s: one code request per poll interval
  EXPECT_GE(server.codesIssued, 2);
  EXPECT_LE(server.codesIssued, 3);
  std::vector<std::string> opened;
  for (const auto& i : shell.invocations) {
    if (i.command == "open_external") opened.push_back(i.args["url"]);
  }
  ASSERT_EQ(opened.size(), 1u) << "no more than one approval page a minute";
  EXPECT_EQ(opened[0], server.origin() + "/radio/pair?code=CODE-1");
  EXPECT_EQ(unit.kind(), "pairing");
}

// The whole unit, as the program assembles it, under a flood of voice from the server.
TEST(HostileServerTest, TheUnitKeepsItsJitterBufferWithinItsCapUnderAFloodAndStaysResponsive) {
  ScriptedServer server;
  constexpr int kFlood = 5000;
  server.onText = [](QWebSocket& socket, int connection, const json& message) {
    if (message["type"] != "tune") return;
    socket.sendTextMessage(QString::fromStdString(kTuned));
    if (connection != 1) return;
    socket.sendTextMessage(R"({"type":"tx_begin","data":{"callsign":"FLOOD","emergency":false}})");
    // Thousands of frames at once, each a valid header around bytes that are no Opus packet.
    for (int i = 0; i < kFlood; ++i) socket.sendBinaryMessage(frame(uint32_t(i), 60));
  };
  panel::testing::RadioUnit unit(server.origin());
  ASSERT_TRUE(unit.tokens().setItem(std::string(panel::DEVICE_TOKEN_KEY), "t"));
  unit.start();
  ASSERT_TRUE(unit.waitFor("rx", 20000));
  size_t most = 0;
  waitFor(
      [&] {
        most =
            std::max(most, unit.assembly().jitterStats().value_or(panel::JitterStats{}).buffered);
        return false;
      },
      1500);
  EXPECT_GT(most, 0u);  // the flood arrived
  EXPECT_LE(most, panel::JitterOptions{}.maxFrames);

  // Still answering: the server goes away, and the unit reconnects and tunes again.
  server.closeAll(QWebSocketProtocol::CloseCodeGoingAway);
  EXPECT_TRUE(
      waitFor([&] { return server.connections == 2 && server.received.size() == 2; }, 10000));
  EXPECT_EQ(json::parse(server.received.back())["type"], "tune");
}

}  // namespace
}  // namespace kestrel::testing
