/*
 * Binds the controller's ports to the real link, pairing session, token store and HTTP client. The
 * two port classes forward calls to the object they own, and each factory call builds a new one
 * from captured settings. The HTTP readers hand on the status and body without judging them, so a
 * refusal is the caller's to recognise. The timers and HTTP client are held as bare pointers and
 * must outlive the functions that captured them.
 */
#include "panel/ui/controller/radio_adapters.h"

#include "panel/radio/pairing/device_token.h"
#include "panel/radio/radio_link.h"

namespace kestrel::panel {
namespace {

class RadioLinkPort : public LinkPort {
 public:
  RadioLinkPort(const std::string& url, RadioLinkEvents events, RadioLinkOptions options)
      : link_(url, std::move(events), std::move(options)) {}
  void connect() override { link_.connect(); }
  void close() override { link_.close(); }
  void tune(const std::string& freq) override { link_.tune(freq); }
  void txStart(bool emergency) override { link_.txStart(emergency); }
  void txStop() override { link_.txStop(); }
  void setEmergency(bool active) override { link_.setEmergency(active); }
  bool sendAudio(uint32_t seq, std::span<const uint8_t> opus) override {
    return link_.sendAudio(seq, opus);
  }

 private:
  RadioLink link_;
};

class PairingSessionPort : public PairingPort {
 public:
  explicit PairingSessionPort(PairingOptions options) : session_(std::move(options)) {}
  void start(Completion<std::string> done) override { session_.start(std::move(done)); }
  void cancel() override { session_.cancel(); }

 private:
  PairingSession session_;
};

// A response with status 401 still arrives as a value; the error branch is only for a fetch that
// itself failed.
Completion<HttpResponse> asReply(Completion<ProfileReply> done) {
  return [done = std::move(done)](Result<HttpResponse> response) {
    if (!response) return done(fail(response.error()));
    done(ProfileReply{response.value().status, std::move(response.value().body)});
  };
}

}  // namespace

LinkFactory radioLinkFactory(WebSocketFactory sockets, Timers* timers) {
  return [sockets, timers](const std::string& url, RadioLinkEvents events) {
    // Options not named here keep their defaults, so reconnection starts from the 500 ms delay.
    return std::make_unique<RadioLinkPort>(
        url, std::move(events), RadioLinkOptions{.socketFactory = sockets, .timers = timers});
  };
}

PairingFactory pairingSessionFactory(PairingOptions base) {
  return [base](PairingCodeHandler onCode) {
    // Copied on each call because the handler is written into it: base stays unchanged for the
    // next session.
    PairingOptions options = base;
    options.onCode = std::move(onCode);
    return std::make_unique<PairingSessionPort>(std::move(options));
  };
}

std::optional<std::string> StoredDeviceToken::load() {
  return loadDeviceToken(store_);
}

void StoredDeviceToken::clear() {
  clearDeviceToken(store_);
}

ProfileFetch profileFetch(HttpClient* http, std::string url) {
  return [http, url](const std::optional<std::string>& token, Completion<ProfileReply> done) {
    HttpRequest request{.method = "GET", .url = url, .headers = {}, .withCredentials = true};
    request.headers.emplace_back("Accept", "application/json");
    // With no token the header is left out altogether, not sent empty.
    if (token) request.headers.emplace_back("Authorization", "Bearer " + *token);
    http->fetch(request, asReply(std::move(done)));
  };
}

LatestVersionFetch latestVersionFetch(HttpClient* http) {
  return [http](const std::string& url, Completion<LatestVersionReply> done) {
    HttpRequest request{.method = "GET", .url = url, .headers = {}, .withCredentials = false};
    request.headers.emplace_back("Accept", "application/json");
    // Makes a cache check with the origin before answering, so a stored reply cannot pass off an
    // older version as the latest.
    request.headers.emplace_back("Cache-Control", "no-cache");
    http->fetch(request, [done = std::move(done)](Result<HttpResponse> response) {
      if (!response) return done(fail(response.error()));
      done(LatestVersionReply{response.value().status, std::move(response.value().body)});
    });
  };
}

}  // namespace kestrel::panel
