// The panel's HTTP client against a server that never stops sending: the answer is cut off at
// the cap and reported as a client error, whatever way the body is framed.
#include "panel/platform/qt/qt_http_client.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <optional>
#include <vector>

#include "support/program/qt_wait.h"

namespace kestrel::panel {
namespace {

using kestrel::testing::qtApp;
using kestrel::testing::waitFor;

enum class Framing { endless, endlessChunked, declaredHuge, exactlyTheCap };

// Answers every request with `framing`, and for the endless ones writes more each time the
// last write went out, for as long as the client reads.
class FloodServer {
 public:
  explicit FloodServer(Framing framing) : framing_(framing) {
    qtApp();
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        held_.emplace_back(socket);
        QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] {
          if (!socket->peek(socket->bytesAvailable()).contains("\r\n\r\n")) return;
          socket->readAll();
          answer(socket);
        });
        QObject::connect(socket, &QTcpSocket::bytesWritten, [this, socket] {
          if (socket->bytesToWrite() == 0) more(socket);
        });
      }
    });
  }
  std::string url() const {
    return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + "/version/latest";
  }
  int64_t sent = 0;

 private:
  void answer(QTcpSocket* socket) {
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    switch (framing_) {
      case Framing::endless:
        head += "Connection: close\r\n\r\n";
        break;
      case Framing::endlessChunked:
        head += "Transfer-Encoding: chunked\r\n\r\n";
        break;
      case Framing::declaredHuge:
        head += "Content-Length: 10000000000\r\n\r\n";
        break;
      case Framing::exactlyTheCap:
        head += "Content-Length: 262144\r\n\r\n";
        socket->write(head + QByteArray(262144, ' '));
        return;
    }
    socket->write(head);
    more(socket);
  }
  void more(QTcpSocket* socket) {
    if (framing_ == Framing::exactlyTheCap || socket->state() != QAbstractSocket::ConnectedState) {
      return;
    }
    const QByteArray block(64 * 1024, ' ');
    socket->write(framing_ == Framing::endlessChunked ? "10000\r\n" + block + "\r\n" : block);
    sent += block.size();
  }

  Framing framing_;
  QTcpServer server_;
  std::vector<std::unique_ptr<QTcpSocket>> held_;
};

TEST(QtHttpClientTest, AnAnswerPastTheCapIsCutOffAndFails) {
  const std::pair<const char*, Framing> cases[] = {
      {"ended by closing", Framing::endless},
      {"chunked", Framing::endlessChunked},
      {"a declared length past the cap", Framing::declaredHuge},
  };
  for (const auto& [name, framing] : cases) {
    SCOPED_TRACE(name);
    FloodServer server(framing);
    QtHttpClient client;
    std::optional<Result<HttpResponse>> result;
    client.fetch({.url = server.url()}, [&](Result<HttpResponse> r) { result.emplace(r); });
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }, 10000));
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error(), "answer larger than 262144 bytes");
    // The transfer stopped: the server's writes end soon after the cap.
    const int64_t sentAtEnd = server.sent;
    kestrel::testing::runLoopFor(200);
    EXPECT_LT(server.sent, sentAtEnd + 8 * 1024 * 1024);
  }

  FloodServer atTheCap(Framing::exactlyTheCap);
  QtHttpClient client;
  std::optional<Result<HttpResponse>> result;
  client.fetch({.url = atTheCap.url()}, [&](Result<HttpResponse> r) { result.emplace(r); });
  ASSERT_TRUE(waitFor([&] { return result.has_value(); }, 10000));
  ASSERT_TRUE(result->ok());
  EXPECT_EQ(result->value().body.size(), 262144u);
}

}  // namespace
}  // namespace kestrel::panel
