// A WebSocket the test drives by hand: it records what the code under test sends and fires
// open, error, close, message and pong events when the test says so. A factory hands them out and
// keeps every one it made, in order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "panel/platform/web_socket.h"

namespace kestrel::panel::testing {

class ScriptedWebSocket : public WebSocket {
 public:
  explicit ScriptedWebSocket(std::string url) : url(std::move(url)) {}

  void setEvents(WebSocketEvents events) override { events_ = std::move(events); }
  int readyState() const override { return state; }
  void sendText(std::string_view text) override { sentText.emplace_back(text); }
  void sendBinary(std::span<const uint8_t> bytes) override {
    sentBinary.emplace_back(bytes.begin(), bytes.end());
  }
  void ping() override { ++pings; }
  void close() override {
    ++closeCalls;
    if (state != SOCKET_CLOSED) state = SOCKET_CLOSING;
  }

  // Events, fired through a copy of the callback as a real socket would.
  void fireOpen() {
    state = SOCKET_OPEN;
    if (auto cb = events_.onOpen) cb();
  }
  void fireError() {
    if (auto cb = events_.onError) cb();
  }
  void fireClose(std::optional<int> code = CLOSE_ABNORMAL) {
    state = SOCKET_CLOSED;
    if (auto cb = events_.onClose) cb(WebSocketCloseEvent{.code = code});
  }
  // The server answered the upgrade with `status` instead of 101: an error, then a close.
  void fireRefusedUpgrade(int status, std::optional<int> retryAfterSeconds = std::nullopt) {
    fireError();
    state = SOCKET_CLOSED;
    if (auto cb = events_.onClose) {
      cb(WebSocketCloseEvent{.code = CLOSE_ABNORMAL,
                             .refusedUpgradeStatus = status,
                             .retryAfterSeconds = retryAfterSeconds});
    }
  }
  void fireText(const std::string& text) {
    if (auto cb = events_.onText) cb(text);
  }
  void fireBinary(std::vector<uint8_t> bytes) {
    if (auto cb = events_.onBinary) cb(std::move(bytes));
  }
  void firePong() {
    if (auto cb = events_.onPong) cb();
  }
  bool hasEvents() const { return static_cast<bool>(events_.onClose); }
  size_t bufferedAmount() const override { return buffered; }

  const std::string url;
  int state = SOCKET_CONNECTING;
  int closeCalls = 0;
  int pings = 0;
  size_t buffered = 0;  // what bufferedAmount reports
  std::vector<std::string> sentText;
  std::vector<std::vector<uint8_t>> sentBinary;

 private:
  WebSocketEvents events_;
};

class ScriptedSocketFactory {
 public:
  WebSocketFactory factory() {
    return [this](const std::string& url) {
      auto socket = std::make_shared<ScriptedWebSocket>(url);
      sockets.push_back(socket);
      return socket;
    };
  }
  ScriptedWebSocket& last() { return *sockets.back(); }
  size_t count() const { return sockets.size(); }

  std::vector<std::shared_ptr<ScriptedWebSocket>> sockets;
};

}  // namespace kestrel::panel::testing
