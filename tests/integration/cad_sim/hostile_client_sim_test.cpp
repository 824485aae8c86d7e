// The development server against hostile clients: pages in a browser that reach 127.0.0.1,
// peers that send too much, and a listener that stops reading.
#include <gtest/gtest.h>

#include <QTcpSocket>
#include <QWebSocket>
#include <nlohmann/json.hpp>

#include "support/program/cad_sim_process.h"

namespace kestrel::testing {
namespace {

// The 5 header bytes are those sendFrame writes: a leading 1 and a four-byte sequence number. The
// sum is 3833, so the oversize case sends 3834 bytes.
constexpr int kAudioFrameMax = 5 + 3828;  // header + the encoder's largest packet

// Each pair is token=callsign. Sockets log in with the token, while /sim/state names the unit by
// callsign, so the last test connects with tok-s and looks for S.
QStringList units() {
  return {"--unit", "tok-a=A", "--unit", "tok-b=B", "--unit", "tok-c=C", "--unit", "tok-s=S"};
}

std::string hostOf(const CadSimProcess& sim) {
  return "127.0.0.1:" + std::to_string(sim.port());
}

// Sends a WebSocket upgrade for unit A with these Host and Origin fields (Origin left out when
// empty) and any `extra` header lines over a raw connection; the status of the answer.
int upgradeStatus(const CadSimProcess& sim, const std::string& host, const std::string& origin,
                  const std::string& extra = "") {
  // A raw socket lets a case send a foreign Host or the same field twice. The token is valid in
  // each case, so only these fields decide the answer.
  QTcpSocket socket;
  socket.connectToHost("127.0.0.1", quint16(sim.port()));
  // 0 stands for no answer at all and equals no expected status, so a failed connection fails its
  // case.
  if (!waitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; })) return 0;
  std::string head = "GET /radio/ws?token=tok-a HTTP/1.1\r\nHost: " + host +
                     "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
  if (!origin.empty()) head += "Origin: " + origin + "\r\n";
  // Each line in `extra` must bring its own CRLF, because the blank line that ends the head is
  // appended right after it.
  head += extra;
  socket.write(QByteArray::fromStdString(head + "\r\n"));
  QByteArray answer;
  // The first line is enough for the status. Reading before the state check keeps bytes that
  // arrived together with the server's close.
  waitFor([&] {
    answer += socket.readAll();
    return answer.contains("\r\n") || socket.state() == QAbstractSocket::UnconnectedState;
  });
  // "HTTP/1.1 403 Forbidden" splits at the spaces into "HTTP/1.1", "403" and "Forbidden", which
  // gives 403. An empty answer has no second part and gives 0.
  const auto parts = answer.split(' ');
  return parts.size() > 1 ? parts[1].toInt() : 0;
}

TEST(HostileClientSimTest, RadioSocketIsRefusedToPagesElsewhereAndToForeignHostNames) {
  CadSimProcess sim(units());
  ASSERT_TRUE(sim.running());
  const std::string own = hostOf(sim);
  const std::string port = std::to_string(sim.port());
  struct Case {
    std::string host, origin;
    int status;
    std::string extra = "";
  };
  // A single Host or Origin that is not accepted gets 403. A repeated field gets 400 even when its
  // first value is the server's own.
  const Case cases[] = {
      {own, "", 101},               // a native client sends no Origin
      {own, "http://" + own, 101},  // this server's own pages
      {"localhost:" + port, "http://localhost:" + port, 101},
      {own, "https://evil.example", 403},  // any page elsewhere
      {own, "null", 403},                  // a sandboxed or file page
      {own, "http://127.0.0.1:1", 403},    // another local service's page
      {"evil.example:" + port, "", 403},   // DNS rebinding
      {"evil.example:" + port, "http://evil.example:" + port, 403},
      // A second Origin or Host, which a check and the handshake might read differently.
      {own, "http://" + own, 400, "Origin: https://evil.example\r\n"},
      {own, "", 400, "Host: evil.example:" + port + "\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(upgradeStatus(sim, c.host, c.origin, c.extra), c.status)
        << "Host " << c.host << ", Origin " << c.origin;
  }
}

TEST(HostileClientSimTest, HooksAnswerOnlyRequestsAPageCannotForge) {
  CadSimProcess sim(units());
  ASSERT_TRUE(sim.running());
  // The refusals mean something only if there is a token to miss, and chopped(1) below needs at
  // least one byte to remove.
  ASSERT_FALSE(sim.adminToken().empty());
  const QByteArray token = QByteArray::fromStdString(sim.adminToken());
  using Headers = QList<std::pair<QByteArray, QByteArray>>;
  struct Case {
    const char* what;
    QByteArray method;
    std::string path;
    Headers headers;
    int status;
  };
  // A POST needs both the token and the JSON content type, so each is missing or wrong in some
  // row. A GET needs the token alone.
  const Case cases[] = {
      {"a cross-site form post",
       "POST",
       "/sim/drop-all",
       {{"Content-Type", "application/x-www-form-urlencoded"}},
       403},
      {"a form post that guessed the header name",
       "POST",
       "/sim/close?callsign=A&code=4401",
       {{"Content-Type", "text/plain"}, {"X-Kestrel-Sim-Admin", "guess"}},
       403},
      {"the token, but not as JSON",
       "POST",
       "/sim/drop-all",
       {{"Content-Type", "text/plain"}, {"X-Kestrel-Sim-Admin", token}},
       403},
      {"a read without the token", "GET", "/sim/state", {}, 403},
      {"a read with a token one byte short",
       "GET",
       "/sim/state",
       {{"X-Kestrel-Sim-Admin", token.chopped(1)}},
       403},
      {"the token and JSON",
       "POST",
       "/sim/drop-all",
       {{"Content-Type", "application/json"}, {"X-Kestrel-Sim-Admin", token}},
       200},
      {"a read with the token", "GET", "/sim/state", {{"X-Kestrel-Sim-Admin", token}}, 200},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sim.requestWith(c.method, c.path, c.headers, "{}").first, c.status) << c.what;
  }
}

// A radio socket in the test, recording what arrives.
struct Client {
  // The handlers are connected before open(), so no message or close can arrive unrecorded. They
  // capture `this`, so a Client has to stay where it was built.
  explicit Client(const CadSimProcess& sim, const std::string& token) {
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
      // With exceptions off, text that is not JSON is stored as a discarded value, which heard()
      // skips.
      texts.push_back(nlohmann::json::parse(text.toStdString(), nullptr, false));
    });
    QObject::connect(&socket, &QWebSocket::binaryMessageReceived,
                     [this](const QByteArray&) { ++frames; });
    QObject::connect(&socket, &QWebSocket::disconnected,
                     [this] { closeCode = socket.closeCode(); });
    socket.open(QUrl(QString::fromStdString(sim.socketUrl(token))));
  }
  bool opened() {
    return waitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; });
  }
  void send(const nlohmann::json& message) {
    socket.sendTextMessage(QString::fromStdString(message.dump()));
  }
  // Searches everything received since the socket opened and consumes nothing, so a type that has
  // already arrived once satisfies a later call at once.
  bool heard(const std::string& type) {
    return waitFor([&] {
      for (const auto& m : texts) {
        // value() throws on anything but an object, so the is_object() test has to come first.
        if (m.is_object() && m.value("type", "") == type) return true;
      }
      return false;
    });
  }
  bool tune() {
    send({{"type", "tune"}, {"data", {{"freq", "460500"}}}});
    return heard("tuned");
  }
  // Writes the sequence number high byte first: 258 becomes 0, 0, 1, 2. `bytes` counts the header
  // too and must be at least 5; the rest stays 0x55 filler.
  void sendFrame(uint32_t seq, int bytes = 60) {
    QByteArray frame(bytes, '\x55');
    frame[0] = 1;
    frame[1] = char(seq >> 24);
    frame[2] = char(seq >> 16);
    frame[3] = char(seq >> 8);
    frame[4] = char(seq);
    socket.sendBinaryMessage(frame);
  }

  QWebSocket socket;
  std::vector<nlohmann::json> texts;
  int frames = 0;
  // Empty until the socket disconnects, so having a value is itself the sign that the connection
  // ended.
  std::optional<int> closeCode;
};

TEST(HostileClientSimTest, AnOversizeMessageClosesThatSocketAndTheOthersKeepTalking) {
  CadSimProcess sim(units());
  ASSERT_TRUE(sim.running());
  Client a(sim, "tok-a"), b(sim, "tok-b");
  ASSERT_TRUE(a.opened() && b.opened());
  ASSERT_TRUE(a.tune() && b.tune());
  // A takes the floor once and keeps it through both cases, so its frames reach B after each of
  // C's sockets is closed.
  a.send({{"type", "tx_start"}, {"data", {{"emergency", false}}}});
  ASSERT_TRUE(a.heard("tx_granted"));

  struct Case {
    const char* what;
    std::function<void(QWebSocket&)> send;
  };
  // Both messages are one past a limit: 3834 bytes of audio, and 65537 characters of text at one
  // byte each, where 64 KiB is 65536.
  const Case cases[] = {
      {"an audio frame one byte over the largest a radio sends",
       [](QWebSocket& s) { s.sendBinaryMessage(QByteArray(kAudioFrameMax + 1, '\x01')); }},
      {"a control message over 64 KiB",
       [](QWebSocket& s) { s.sendTextMessage(QString(64 * 1024 + 1, 'x')); }},
  };
  uint32_t seq = 0;
  for (const Case& c : cases) {
    // Each case closes its socket, so each needs a new one for the same unit.
    Client c3(sim, "tok-c");
    ASSERT_TRUE(c3.opened() && c3.tune()) << c.what;
    c.send(c3.socket);
    EXPECT_TRUE(waitFor([&] { return c3.closeCode.has_value(); })) << c.what;
    // 1009 is the WebSocket close code for a message too big to process. The fallback 0 makes a
    // missing close fail here too.
    EXPECT_EQ(c3.closeCode.value_or(0), 1009) << c.what;

    const int before = b.frames;
    a.sendFrame(seq++, kAudioFrameMax);  // the largest frame still passes
    EXPECT_TRUE(waitFor([&] { return b.frames == before + 1; })) << c.what;
  }
}

// Frames a masked text frame as a client must (with an all-zero mask, which leaves it as is).
QByteArray maskedText(const std::string& text) {
  QByteArray frame;
  frame.append(char(0x81));
  // The high bit marks the frame as masked and the low seven hold the length. Only lengths up to
  // 125 fit, since 126 and 127 announce a longer length field. The 40-byte tune message gives
  // 0xA8.
  frame.append(char(0x80 | int(text.size())));  // short messages only
  frame.append(4, '\0');
  frame.append(QByteArray::fromStdString(text));
  return frame;
}

TEST(HostileClientSimTest, AListenerThatStopsReadingIsDroppedAndTheOthersStillHear) {
  CadSimProcess sim(units());
  ASSERT_TRUE(sim.running());
  Client a(sim, "tok-a"), b(sim, "tok-b");
  ASSERT_TRUE(a.opened() && b.opened());
  ASSERT_TRUE(a.tune() && b.tune());

  // S upgrades, tunes, and then never reads again: the little it lets in stays unread.
  QTcpSocket stalled;
  // Once 1024 bytes wait unread, Qt stops taking data from the system. The system's buffers then
  // fill, and the backlog builds up on the server's side.
  stalled.setReadBufferSize(1024);
  stalled.connectToHost("127.0.0.1", quint16(sim.port()));
  ASSERT_TRUE(waitFor([&] { return stalled.state() == QAbstractSocket::ConnectedState; }));
  stalled.write(QByteArray::fromStdString(
      "GET /radio/ws?token=tok-s HTTP/1.1\r\nHost: " + hostOf(sim) +
      "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n"));
  QByteArray answer;
  ASSERT_TRUE(waitFor([&] {
    answer += stalled.readAll();
    return answer.contains("\r\n\r\n");
  }));
  ASSERT_TRUE(answer.startsWith("HTTP/1.1 101"));
  stalled.write(maskedText(R"({"type":"tune","data":{"freq":"460500"}})"));
  auto state = [&] {
    return nlohmann::json::parse(sim.request("GET", "/sim/state").second.toStdString(), nullptr,
                                 false);
  };
  // An unreadable state counts as 0 units, so a failed request cannot pass for the 2 that the loop
  // below waits for.
  auto unitsOnline = [&] {
    const auto now = state();
    return now.is_object() ? now["units"].size() : size_t(0);
  };
  // S's own "tuned" reply is never read, so the server's state has to show that S is on the
  // channel before A starts sending.
  ASSERT_TRUE(waitFor([&] {
    const auto now = state();
    if (!now.is_object()) return false;
    for (const auto& unit : now["units"]) {
      if (unit["callsign"] == "S" && unit["channel"] == "460.500") return true;
    }
    return false;
  }));

  a.send({{"type", "tx_start"}, {"data", {{"emergency", false}}}});
  ASSERT_TRUE(a.heard("tx_granted"));
  // The largest frames at the radio's own pace, until the server gives up on S.
  uint32_t seq = 0;
  // Each pass sends one frame, and the state is requested only after every 25th, so the requests
  // hardly disturb the pace. Two units online means only A and B remain.
  const bool dropped = waitFor(
      [&] {
        a.sendFrame(seq++, kAudioFrameMax);
        runLoopFor(15);
        return seq % 25 == 0 && unitsOnline() == 2;
      },
      60000);
  ASSERT_TRUE(dropped) << "after " << seq << " frames";

  const int before = b.frames;
  for (int i = 0; i < 10; ++i) a.sendFrame(seq++);
  EXPECT_TRUE(waitFor([&] { return b.frames == before + 10; }));
  // `seq` counts every frame A sent, including the last ten. After 250 frames in the loop it is
  // 260, and B must have at least 258.
  EXPECT_GE(b.frames, int(seq) - 2);  // B missed nothing while S was stuck
}

}  // namespace
}  // namespace kestrel::testing
