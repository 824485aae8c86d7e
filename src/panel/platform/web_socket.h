// The panel's WebSocket client facility: one connection, browser-like events and ready
// states, so the radio link runs against a real socket or a scripted one alike.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::panel {

// Ready states, as a browser numbers them.
inline constexpr int SOCKET_CONNECTING = 0;
inline constexpr int SOCKET_OPEN = 1;
inline constexpr int SOCKET_CLOSING = 2;
inline constexpr int SOCKET_CLOSED = 3;

// The close code 1006: the connection ended without a close frame.
inline constexpr int CLOSE_ABNORMAL = 1006;

struct WebSocketCloseEvent {
  std::optional<int> code;  // the peer's close code, 1006 when none arrived
  // The HTTP status with which the server answered the upgrade request instead of 101: the
  // server was reached and refused this socket. None when the upgrade succeeded or no answer
  // came (no connection, a name that does not resolve, TLS, a timeout).
  std::optional<int> refusedUpgradeStatus;
  // With a refusal: the wait in seconds the server asked for before the next try (its
  // Retry-After), when the socket can read it. QWebSocket (Qt 6.4) cannot: it reads the
  // answer's head itself before any signal, and tells only the status, in its error text.
  std::optional<int> retryAfterSeconds;
};

// Every callback may be empty. They run later on the UI loop, never inside the call that
// caused them. An error is always followed by a close; a close comes once and last.
struct WebSocketEvents {
  std::function<void()> onOpen;
  std::function<void()> onError;
  std::function<void(const WebSocketCloseEvent&)> onClose;
  std::function<void(std::string text)> onText;
  std::function<void(std::vector<uint8_t> bytes)> onBinary;
  // The peer answered a ping (or sent a pong of its own).
  std::function<void()> onPong;
};

class WebSocket {
 public:
  virtual ~WebSocket() = default;

  // Replaces the callbacks. Safe to call from inside one of them, as is dropping the socket.
  virtual void setEvents(WebSocketEvents events) = 0;
  virtual int readyState() const = 0;
  virtual void sendText(std::string_view text) = 0;
  virtual void sendBinary(std::span<const uint8_t> bytes) = 0;
  // Bytes sent but not yet handed to the network (a browser's bufferedAmount).
  virtual size_t bufferedAmount() const { return 0; }
  // Sends a ping frame, which every WebSocket peer must answer with a pong: the one way to
  // tell a live connection from one whose packets are being dropped without a reset.
  virtual void ping() = 0;
  // Starts the closing handshake without a close code.
  virtual void close() = 0;
};

// Creates a socket already connecting to `url` (ws:// or wss://).
using WebSocketFactory = std::function<std::shared_ptr<WebSocket>(const std::string& url)>;

}  // namespace kestrel::panel
