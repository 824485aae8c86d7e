// The development CAD server on one loopback port: the radio socket, the pairing and profile
// endpoints, the approval page, and fault injection for tests.
#pragma once

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QObject>
#include <map>
#include <memory>

#include "pairing_desk.h"
#include "panel/platform/qt_timers.h"
#include "radio_hub.h"
#include "sim_options.h"

class QWebSocket;

namespace kestrel::cadsim {

class SimServer : public QObject {
  Q_OBJECT

 public:
  explicit SimServer(SimOptions options);
  ~SimServer() override;

  // Listens on 127.0.0.1; the port bound, or 0 on failure.
  quint16 listen();

 private:
  struct Connection;

  void routeRadioSocket();
  void routePairing();
  void routeApprovalPage();
  void routeProfile();
  void routeFaults();
  bool isOwnHost(const QHttpServerRequest& request) const;
  void acceptSockets();
  void attach(std::unique_ptr<QWebSocket> socket);
  void dropConnection(QWebSocket* socket);

  SimOptions options_;
  TokenDirectory tokens_;
  PairingDesk desk_;
  std::map<std::string, std::string> sessions_;  // browser session id -> callsign
  quint16 port_ = 0;
  panel::QtTimers timers_;
  RadioHub hub_;
  QHttpServer http_;
  std::map<QWebSocket*, std::unique_ptr<Connection>> connections_;
};

}  // namespace kestrel::cadsim
