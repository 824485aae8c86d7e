// The real kestrel-cad-sim as a child process on a free loopback port, for integration tests.
// Its log lines go to the test's standard error, or are kept for the test to read.
#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "support/program/qt_wait.h"

namespace kestrel::testing {

class CadSimProcess {
 public:
  // Starts the sim with `args` (no --port) on `port`, or on a free one it chooses when 0.
  enum class Log { forwarded, kept };
  explicit CadSimProcess(QStringList args = {}, int port = 0, Log log = Log::forwarded)
      : args_(std::move(args)), log_(log) {
    start(port);
  }
  CadSimProcess(const CadSimProcess&) = delete;
  CadSimProcess& operator=(const CadSimProcess&) = delete;
  ~CadSimProcess() { stop(); }

  bool running() const { return process_ && process_->state() == QProcess::Running && port_ != 0; }
  // Why the last start did not bring it up, or empty.
  const std::string& startFailure() const { return startFailure_; }
  int port() const { return port_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string socketUrl(const std::string& token) const {
    return "ws://127.0.0.1:" + std::to_string(port_) + "/radio/ws?token=" + token;
  }

  void stop() {
    if (!process_) return;
    process_->terminate();
    if (!process_->waitForFinished(5000)) process_->kill();
    process_->waitForFinished(5000);
    process_.reset();
  }

  // Starts again on the same port.
  bool restart() {
    stop();
    return start(port_);
  }

  // With Log::kept: the lines the sim has logged so far.
  std::vector<std::string> logLines() const {
    std::vector<std::string> lines;
    for (const QByteArray& line : kept_.split('\n')) {
      if (!line.isEmpty()) lines.push_back(line.toStdString());
    }
    return lines;
  }

  // The secret the /sim/* hooks ask for, as the sim printed it at start.
  const std::string& adminToken() const { return adminToken_; }

  // A loopback request to the sim, as a test hook wants it: with the admin token and, for a
  // POST, a JSON content type. The status and body, or status 0 when it failed.
  std::pair<int, QByteArray> request(const QByteArray& method, const std::string& path) {
    QList<std::pair<QByteArray, QByteArray>> headers = {
        {"X-Kestrel-Sim-Admin", QByteArray::fromStdString(adminToken_)}};
    if (method == "POST") headers.push_back({"Content-Type", "application/json"});
    return requestWith(method, path, headers);
  }

  // A loopback request with exactly these extra header fields.
  std::pair<int, QByteArray> requestWith(const QByteArray& method, const std::string& path,
                                         const QList<std::pair<QByteArray, QByteArray>>& headers,
                                         const QByteArray& body = {}) {
    QNetworkRequest req(QUrl(QString::fromStdString(origin() + path)));
    for (const auto& [name, value] : headers) req.setRawHeader(name, value);
    std::unique_ptr<QNetworkReply> reply(network_.sendCustomRequest(req, method, body));
    waitFor([&] { return reply->isFinished(); }, 5000);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return {status, reply->readAll()};
  }

 private:
  bool start(int port) {
    process_ = std::make_unique<QProcess>();
    if (log_ == Log::kept) {
      QObject::connect(process_.get(), &QProcess::readyReadStandardError,
                       [this] { kept_ += process_->readAllStandardError(); });
    } else {
      process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    QStringList args = args_;
    args << "--port" << QString::number(port);
    process_->start(KESTREL_CAD_SIM_BINARY, args);
    QByteArray line;
    waitFor(
        [&] {
          if (process_->state() == QProcess::NotRunning) return true;
          if (process_->canReadLine()) line = process_->readLine();
          return !line.isEmpty();
        },
        10000);
    const QByteArray prefix = "listening on http://127.0.0.1:";
    port_ = line.startsWith(prefix) ? line.mid(prefix.size()).trimmed().toInt() : 0;
    startFailure_.clear();
    if (port_ == 0) {
      if (process_->error() == QProcess::FailedToStart) {
        startFailure_ = "cannot run " + std::string(KESTREL_CAD_SIM_BINARY) + ": " +
                        process_->errorString().toStdString();
      } else if (process_->state() == QProcess::NotRunning) {
        startFailure_ = "it exited with status " + std::to_string(process_->exitCode()) +
                        " before listening (port " + std::to_string(port) + " taken?)";
      } else {
        startFailure_ = "it printed no listening line in 10 s";
      }
      return false;
    }
    // The admin token follows at once on the next line.
    QByteArray tokenLine;
    waitFor(
        [&] {
          if (process_->canReadLine()) tokenLine = process_->readLine();
          return !tokenLine.isEmpty() || process_->state() == QProcess::NotRunning;
        },
        5000);
    const QByteArray tokenPrefix = "admin token ";
    if (tokenLine.startsWith(tokenPrefix)) {
      adminToken_ = tokenLine.mid(tokenPrefix.size()).trimmed().toStdString();
    }
    return true;
  }

  QCoreApplication& app_ = qtApp();  // before any Qt object below
  QStringList args_;
  Log log_;
  QByteArray kept_;
  std::unique_ptr<QProcess> process_;
  int port_ = 0;
  std::string startFailure_;
  std::string adminToken_;
  QNetworkAccessManager network_;
};

}  // namespace kestrel::testing
