#include "panel/platform/qt/qt_web_socket.h"

#include <QSignalBlocker>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <algorithm>

namespace kestrel::panel {
namespace {

// Qt 6.5 renamed the socket's error signal; Qt 6.4 (Debian 12) has only the old name.
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
constexpr auto kErrorSignal = &QWebSocket::errorOccurred;
#else
constexpr auto kErrorSignal = qOverload<QAbstractSocket::SocketError>(&QWebSocket::error);
#endif

// Qt reports an upgrade answered with anything but 101 only in the error's text, as
// "...: Unhandled http status code: 401 (Unauthorized)." The other failures that share its
// error code (a refused TCP connection, a broken handshake) carry no status, and so never
// count as the server refusing the token.
std::optional<int> refusedUpgradeStatus(const QString& error) {
  static const QString kMarker = QStringLiteral("Unhandled http status code: ");
  const qsizetype at = error.indexOf(kMarker);
  if (at < 0) return std::nullopt;
  qsizetype end = at + kMarker.size();
  while (end < error.size() && error.at(end).isDigit()) ++end;
  bool ok = false;
  const int status = error.mid(at + kMarker.size(), end - at - kMarker.size()).toInt(&ok);
  if (!ok || status < 100 || status > 999 || status == 101) return std::nullopt;
  return status;
}

}  // namespace

QtWebSocket::QtWebSocket(const std::string& url, QtWebSocketLimits limits)
    : context_(std::make_unique<QObject>()), socket_(new QWebSocket()) {
  socket_->setMaxAllowedIncomingFrameSize(static_cast<quint64>(limits.maxMessageBytes));
  socket_->setMaxAllowedIncomingMessageSize(static_cast<quint64>(limits.maxMessageBytes));
  wire();
  QTimer::singleShot(limits.openTimeoutMs, context_.get(), [this] { failBeforeOpen(); });
  // QWebSocket::open reports a malformed URL synchronously; deferring it keeps every event on
  // a later turn of the loop.
  const QUrl target(QString::fromStdString(url));
  QMetaObject::invokeMethod(
      context_.get(),
      [this, target] {
        if (!closeCalled_) socket_->open(target);
      },
      Qt::QueuedConnection);
}

// Ends a socket that never opened: the error, the connection dropped, then the one close on
// the next turn (carrying the status when the server refused the upgrade). Does nothing once
// the socket has opened, been closed by us, or already failed.
void QtWebSocket::failBeforeOpen() {
  if (opened_ || closeCalled_ || closeDelivered_ || errorDelivered_) return;
  errorDelivered_ = true;
  {
    const QSignalBlocker quiet(socket_);  // the error and the close come below, in order
    socket_->abort();
  }
  QTimer::singleShot(0, context_.get(), [this] { deliverClose(); });
  if (auto cb = events_.onError) cb();
}

QtWebSocket::~QtWebSocket() {
  context_.reset();  // no callback after this point
  if (socket_->state() != QAbstractSocket::UnconnectedState) socket_->abort();
  socket_->deleteLater();
}

void QtWebSocket::wire() {
  QObject* ctx = context_.get();
  QObject::connect(socket_, &QWebSocket::connected, ctx, [this] {
    opened_ = true;
    if (auto cb = events_.onOpen) cb();
  });
  // Only an open socket can take part in a closing handshake. Before that, QWebSocket passes on
  // its connection's own aboutToClose (a server that closes after refusing the upgrade), and
  // taking that for a closing handshake hid the refusal's status.
  QObject::connect(socket_, &QWebSocket::aboutToClose, ctx, [this] {
    if (opened_ && !closeCalled_) closeFrameSeen_ = true;
  });
  QObject::connect(socket_, kErrorSignal, ctx, [this](QAbstractSocket::SocketError) {
    if (errorDelivered_ || closeDelivered_ || closeCalled_) return;
    if (!opened_) {
      // A server that refuses the upgrade may keep the connection alive, and
      // Qt would wait on it for good: the socket ends here, with the status.
      refusedUpgradeStatus_ = refusedUpgradeStatus(socket_->errorString());
      failBeforeOpen();
      return;
    }
    if (closeFrameSeen_) return;
    errorDelivered_ = true;
    // Qt does not always follow a failed connection with `disconnected`;
    // make sure the close the error promises comes.
    QTimer::singleShot(0, context_.get(), [this] {
      if (socket_->state() == QAbstractSocket::UnconnectedState) deliverClose();
    });
    if (auto cb = events_.onError) cb();
  });
  QObject::connect(socket_, &QWebSocket::disconnected, ctx, [this] { deliverClose(); });
  QObject::connect(socket_, &QWebSocket::textMessageReceived, ctx, [this](const QString& text) {
    if (auto cb = events_.onText) cb(text.toStdString());
  });
  QObject::connect(socket_, &QWebSocket::binaryMessageReceived, ctx,
                   [this](const QByteArray& data) {
                     if (auto cb = events_.onBinary)
                       cb(std::vector<uint8_t>(data.begin(), data.end()));
                   });
  QObject::connect(socket_, &QWebSocket::pong, ctx, [this](quint64, const QByteArray&) {
    if (auto cb = events_.onPong) cb();
  });
}

void QtWebSocket::deliverClose() {
  if (closeDelivered_) return;
  closeDelivered_ = true;
  const int code = closeFrameSeen_ ? static_cast<int>(socket_->closeCode()) : CLOSE_ABNORMAL;
  if (auto cb = events_.onClose) {
    cb(WebSocketCloseEvent{.code = code, .refusedUpgradeStatus = refusedUpgradeStatus_});
  }
}

void QtWebSocket::setEvents(WebSocketEvents events) {
  events_ = std::move(events);
}

int QtWebSocket::readyState() const {
  if (closeDelivered_) return SOCKET_CLOSED;
  switch (socket_->state()) {
    case QAbstractSocket::ConnectedState:
      return closeCalled_ || closeFrameSeen_ ? SOCKET_CLOSING : SOCKET_OPEN;
    case QAbstractSocket::ClosingState:
      return SOCKET_CLOSING;
    case QAbstractSocket::UnconnectedState:
      return opened_ || closeCalled_ ? SOCKET_CLOSED : SOCKET_CONNECTING;
    default:
      return closeCalled_ ? SOCKET_CLOSING : SOCKET_CONNECTING;
  }
}

void QtWebSocket::sendText(std::string_view text) {
  socket_->sendTextMessage(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void QtWebSocket::sendBinary(std::span<const uint8_t> bytes) {
  socket_->sendBinaryMessage(QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                        static_cast<qsizetype>(bytes.size())));
}

size_t QtWebSocket::bufferedAmount() const {
  return static_cast<size_t>(std::max<qint64>(0, socket_->bytesToWrite()));
}

void QtWebSocket::ping() {
  socket_->ping();
}

void QtWebSocket::close() {
  if (closeCalled_) return;
  closeCalled_ = true;
  if (socket_->state() == QAbstractSocket::ConnectedState) {
    socket_->close();
  } else {
    socket_->abort();
  }
}

WebSocketFactory qtWebSocketFactory(QtWebSocketLimits limits) {
  return [limits](const std::string& url) { return std::make_shared<QtWebSocket>(url, limits); };
}

}  // namespace kestrel::panel
