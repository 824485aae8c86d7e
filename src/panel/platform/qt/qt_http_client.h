// The HTTP facility on QNetworkAccessManager, with a transfer time-out so that a server that
// never answers cannot stall its caller.
#pragma once

#include <cstdint>
#include <memory>

#include "panel/platform/http_client.h"

class QNetworkAccessManager;
class QObject;

namespace kestrel::panel {

struct QtHttpClientOptions {
  // A request that transfers nothing for this long fails with a client error.
  int transferTimeoutMs = 15000;
  // A longer answer is cut off and fails with a client error. Every document the panel reads
  // is a few hundred bytes; this keeps a broken or hostile server from growing the program.
  int64_t maxBodyBytes = 256 * 1024;
};

class QtHttpClient : public HttpClient {
 public:
  explicit QtHttpClient(QtHttpClientOptions options = {});
  ~QtHttpClient() override;

  void fetch(const HttpRequest& request, Completion<HttpResponse> done) override;

 private:
  QtHttpClientOptions opts_;
  std::unique_ptr<QNetworkAccessManager> network_;
  std::unique_ptr<QObject> context_;  // destroyed first: no completion after the client is gone
};

}  // namespace kestrel::panel
