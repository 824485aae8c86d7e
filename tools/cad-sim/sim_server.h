// The development CAD server on one loopback port: the radio socket, the pairing and profile
// endpoints, the approval page, and fault injection for tests.
#pragma once

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QObject>
#include <map>
#include <memory>

#include "demo_talker.h"
#include "pairing_desk.h"
#include "panel/platform/qt/qt_timers.h"
#include "panel/platform/system_clocks.h"
#include "radio_hub.h"
#include "sim_options.h"

class QWebSocket;

namespace kestrel::cadsim {

class SimServer : public QObject {
  Q_OBJECT

 public:
  // `demoVoice` is what the demo talker says (when the options ask for one).
  explicit SimServer(SimOptions options, std::vector<OpusPacket> demoVoice = {});
  ~SimServer() override;

  // Listens on 127.0.0.1; the port bound, or 0 on failure.
  quint16 listen();
  // The secret the /sim/* test hooks ask for, new on every run.
  const std::string& adminToken() const { return adminToken_; }

 private:
  struct Connection;

  void routeRadioSocket();
  void routePairing();
  void routeApprovalPage();
  void routeProfile();
  void routeFaults();
  void routeUpdateHost();
  bool isOwnHost(const QHttpServerRequest& request) const;
  bool isOwnHost(const std::string& host) const;
  std::optional<std::string> foreignUpgrade(const std::string& host,
                                            const std::string& origin) const;
  bool hookAllowed(const QHttpServerRequest& request, const char* hook) const;
  void acceptSockets();
  void attach(std::unique_ptr<QWebSocket> socket);
  void dropConnection(QWebSocket* socket);

  SimOptions options_;
  TokenDirectory tokens_;
  PairingDesk desk_;
  std::map<std::string, std::string> sessions_;  // browser session id -> callsign
  quint16 port_ = 0;
  std::string adminToken_;
  panel::QtTimers timers_;
  RadioHub hub_;
  QHttpServer http_;
  std::map<QWebSocket*, std::unique_ptr<Connection>> connections_;
  uint64_t connectionSerial_ = 0;
  panel::SteadyClock clock_;
  std::unique_ptr<DemoTalker> demo_;  // leaves the hub before the hub goes
};

}  // namespace kestrel::cadsim
