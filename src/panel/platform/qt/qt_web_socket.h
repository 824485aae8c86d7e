// The WebSocket facility on QWebSocket, with the browser's event model: an error is followed
// by one close, and a connection that ends without a close frame closes with 1006.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "panel/platform/web_socket.h"

class QObject;
class QWebSocket;

namespace kestrel::panel {

// What one connection may cost, whatever the server does.
struct QtWebSocketLimits {
  // A handshake that has not completed by then fails like a refused connection (error, then a
  // close with 1006). A server that accepts and never answers would otherwise hold the socket
  // in "connecting" for good.
  int openTimeoutMs = 10000;
  // A longer message or frame closes the socket with 1009: Qt's own limit is about 2 GB, and
  // nothing the radio reads is longer than a few kilobytes.
  int64_t maxMessageBytes = 64 * 1024;
};

class QtWebSocket : public WebSocket {
 public:
  // Starts connecting on the next turn of the event loop, so no event can arrive before the
  // owner has set its callbacks.
  explicit QtWebSocket(const std::string& url, QtWebSocketLimits limits = {});
  ~QtWebSocket() override;

  void setEvents(WebSocketEvents events) override;
  int readyState() const override;
  void sendText(std::string_view text) override;
  void sendBinary(std::span<const uint8_t> bytes) override;
  size_t bufferedAmount() const override;
  void ping() override;
  void close() override;

 private:
  void wire();
  void failBeforeOpen();
  void deliverClose();

  std::unique_ptr<QObject> context_;  // owns the signal connections and queued calls
  QWebSocket* socket_;                // deleted later, never inside one of its own signals
  WebSocketEvents events_;
  bool opened_ = false;
  bool closeCalled_ = false;     // we started the close
  bool closeFrameSeen_ = false;  // the peer started a closing handshake
  bool errorDelivered_ = false;  // Qt may report several errors for one failure
  bool closeDelivered_ = false;
  std::optional<int> refusedUpgradeStatus_;  // the server answered the upgrade with this
};

// The platform's socket factory for RadioLinkOptions.
WebSocketFactory qtWebSocketFactory(QtWebSocketLimits limits = {});

}  // namespace kestrel::panel
