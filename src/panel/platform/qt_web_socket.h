// The WebSocket facility on QWebSocket, with the browser's event model: an error is followed
// by one close, and a connection that ends without a close frame closes with 1006.
#pragma once

#include <memory>
#include <string>

#include "panel/platform/web_socket.h"

class QObject;
class QWebSocket;

namespace kestrel::panel {

class QtWebSocket : public WebSocket {
 public:
  // Starts connecting on the next turn of the event loop, so no event can arrive before the
  // owner has set its callbacks.
  explicit QtWebSocket(const std::string& url);
  ~QtWebSocket() override;

  void setEvents(WebSocketEvents events) override;
  int readyState() const override;
  void sendText(std::string_view text) override;
  void sendBinary(std::span<const uint8_t> bytes) override;
  void close() override;

 private:
  void wire();
  void deliverClose();

  std::unique_ptr<QObject> context_;  // owns the signal connections and queued calls
  QWebSocket* socket_;                // deleted later, never inside one of its own signals
  WebSocketEvents events_;
  bool opened_ = false;
  bool closeCalled_ = false;     // we started the close
  bool closeFrameSeen_ = false;  // the peer started a closing handshake
  bool errorDelivered_ = false;  // Qt may report several errors for one failure
  bool closeDelivered_ = false;
};

// The platform's socket factory for RadioLinkOptions.
WebSocketFactory qtWebSocketFactory();

}  // namespace kestrel::panel
