// The few places where Qt's HTTP server differs between the Qt releases the server builds
// with (6.4 on Debian 12, 6.8 on Debian 13): headers of requests and responses, how a route
// holds its responder, and who lets WebSocket upgrades through. The rest of the server is
// written once for both.
#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QtGlobal>
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QHttpServerWebSocketUpgradeResponse>
#endif

namespace kestrel::cadsim {

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
// 6.8 lends the responder to a route; 6.4 hands it over.
using RouteResponder = QHttpServerResponder&;
#else
using RouteResponder = QHttpServerResponder&&;
#endif

// A request header by name in any case; empty when the request has none.
inline QByteArray requestHeader(const QHttpServerRequest& request, const QByteArray& name) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
  return request.headers().value(name).toByteArray();
#else
  for (const auto& [key, value] : request.headers()) {
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  }
  return {};
#endif
}

// Adds a header beside those of the same name (Set-Cookie may come more than once).
inline void addResponseHeader(QHttpServerResponse& response, const QByteArray& name,
                              const QByteArray& value) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
  QHttpHeaders headers = response.headers();
  headers.append(name, value);
  response.setHeaders(std::move(headers));
#else
  response.addHeader(name, value);
#endif
}

// Lets every WebSocket upgrade through to newWebSocketConnection, where the server decides
// whom to keep (6.4 does so by itself; 6.8 refuses an upgrade that no verifier accepts).
inline void letWebSocketUpgradesThrough(QAbstractHttpServer& server, const QObject* context) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
  server.addWebSocketUpgradeVerifier(context, [](const QHttpServerRequest&) {
    return QHttpServerWebSocketUpgradeResponse::accept();
  });
#else
  (void)server;
  (void)context;
#endif
}

}  // namespace kestrel::cadsim
