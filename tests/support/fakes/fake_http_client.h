// An HTTP client the test answers by hand: it records every request with its completion, and
// the test completes them (with a response or a client error) when it chooses.
#pragma once

#include <deque>
#include <string>

#include "panel/platform/http_client.h"

namespace kestrel::panel::testing {

class FakeHttpClient : public HttpClient {
 public:
  struct Call {
    HttpRequest request;
    Completion<HttpResponse> done;
  };

  void fetch(const HttpRequest& request, Completion<HttpResponse> done) override {
    pending.push_back({request, std::move(done)});
    history.push_back(request);
  }

  // Completes the oldest pending request.
  void respond(int status, std::string body = "") {
    Call call = take();
    call.done(HttpResponse{status, std::move(body)});
  }
  void failNext(std::string error) {
    Call call = take();
    call.done(fail(std::move(error)));
  }

  std::deque<Call> pending;
  std::vector<HttpRequest> history;

 private:
  Call take() {
    Call call = std::move(pending.front());
    pending.pop_front();
    return call;
  }
};

}  // namespace kestrel::panel::testing
