/*
 * Sends requests through one QNetworkAccessManager and turns the finished signal of each reply
 * into a completion call. fetch() does not wait; its handler later reports an HttpResponse when an
 * HTTP status arrived and a failure text otherwise. Handlers are tied to context_, so they run
 * only while the client lives.
 */
#include "panel/platform/qt_http_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace kestrel::panel {

QtHttpClient::QtHttpClient(QtHttpClientOptions options)
    : opts_(options),
      network_(std::make_unique<QNetworkAccessManager>()),
      context_(std::make_unique<QObject>()) {}

// Deleting the manager aborts its replies; their completions are never called.
QtHttpClient::~QtHttpClient() = default;

void QtHttpClient::fetch(const HttpRequest& request, Completion<HttpResponse> done) {
  QNetworkRequest req(QUrl(QString::fromStdString(request.url)));
  for (const auto& [name, value] : request.headers) {
    req.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
  }
  if (!request.withCredentials) {
    // Neither cookies nor cached HTTP authentication in either direction.
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
  }
  req.setTransferTimeout(opts_.transferTimeoutMs);

  QNetworkReply* reply =
      network_->sendCustomRequest(req, QByteArray::fromStdString(request.method));
  const int timeoutMs = opts_.transferTimeoutMs;
  QObject::connect(reply, &QNetworkReply::finished, context_.get(), [reply, done, timeoutMs] {
    // The reply is still emitting this signal, so it is deleted on a later turn and stays readable
    // below.
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt also sets an error for answers such as 404, so the status is tested first and the caller
    // receives that answer as a response.
    if (status.isValid() && status.toInt() > 0) {
      done(HttpResponse{status.toInt(), reply->readAll().toStdString()});
      return;
    }
    if (reply->error() == QNetworkReply::OperationCanceledError ||
        reply->error() == QNetworkReply::TimeoutError) {
      done(fail("no answer within " + std::to_string(timeoutMs) + " ms"));
      return;
    }
    done(fail(reply->errorString().toStdString()));
  });
}

}  // namespace kestrel::panel
