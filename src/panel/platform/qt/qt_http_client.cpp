#include "panel/platform/qt/qt_http_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <memory>
#include <string>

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
  const int64_t maxBody = opts_.maxBodyBytes;
  // Set when the answer passes the cap: the reply is aborted and reported as too large.
  auto tooLarge = std::make_shared<bool>(false);
  // Qt reads the socket on a thread of its own and buffers without limit: bounding its buffer
  // makes it stop reading there, so a flood never lands in memory first. The bound is well past
  // the cap, since Qt fills it a whole block at a time and must be able to pass the cap.
  if (maxBody >= 0) reply->setReadBufferSize(4 * maxBody + 64 * 1024);
  auto checkSize = [reply, maxBody, tooLarge](int64_t bytes) {
    if (*tooLarge || bytes <= maxBody) return;
    *tooLarge = true;
    reply->abort();
  };
  // A declared length says it before a byte of the body is read; a body without one (chunked,
  // or ended by closing) is counted as it arrives, since the reply buffers it all until the end.
  QObject::connect(reply, &QNetworkReply::metaDataChanged, context_.get(), [reply, checkSize] {
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid()) checkSize(length.toLongLong());
  });
  QObject::connect(reply, &QNetworkReply::readyRead, context_.get(),
                   [reply, checkSize] { checkSize(reply->bytesAvailable()); });
  QObject::connect(
      reply, &QNetworkReply::finished, context_.get(), [reply, done, timeoutMs, maxBody, tooLarge] {
        reply->deleteLater();
        if (*tooLarge) {
          done(fail("answer larger than " + std::to_string(maxBody) + " bytes"));
          return;
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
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
