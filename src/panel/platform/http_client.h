// The panel's HTTP client facility: one request in, a status and body (or a client error) out,
// completed later on the UI loop.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/completion.h"

namespace kestrel::panel {

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  // Whether the user's cookies and HTTP credentials go with the request (and cookies set by the
  // answer are kept). Off, the request neither sends nor stores any.
  bool withCredentials = false;
};

struct HttpResponse {
  int status = 0;
  std::string body;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Every HTTP status counts as a response; a failure is a client error (no connection, a
  // transfer that timed out, ...). `done` runs once, later, on the UI loop; a client destroyed
  // first drops its pending requests without calling them.
  virtual void fetch(const HttpRequest& request, Completion<HttpResponse> done) = 0;
};

}  // namespace kestrel::panel
