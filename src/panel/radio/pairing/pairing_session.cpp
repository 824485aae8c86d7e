/*
 * Runs a pairing as a chain of callbacks: run() requests a code, pollUntilDeadline() waits and
 * polls, and codeDied() either ends the pairing or goes back to run() after a wait. Waits go
 * through sleep(), which holds one timer and one continuation at a time, so cancel() can cut the
 * current one short. Outcomes leave through finish(). Replies may arrive after the session is
 * gone, so fetch callbacks test a weak reference to alive_ before touching a member.
 */
#include "panel/radio/pairing/pairing_session.h"

#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "common/diagnostics.h"
#include "panel/radio/endpoints.h"
#include "panel/radio/pairing/device_token.h"

namespace kestrel::panel {
namespace {

std::string trim(const std::string& text) {
  constexpr const char* kSpace = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

bool isSuccess(int status) {
  return status >= 200 && status <= 299;
}

// Reckoned in doubles: a lifetime too long for the clock's 64-bit milliseconds saturates (the
// code then lives until the server answers 404) instead of wrapping into the past, which
// would renew codes back to back.
int64_t deadlineAfter(int64_t nowMs, double lifetimeSeconds) {
  const double deadline = static_cast<double>(nowMs) + lifetimeSeconds * 1000;
  // INT64_MAX itself has no exact double and rounds up to this value, whose cast back would be
  // undefined; hence the strict comparison below.
  constexpr double kEnd = 0x1p63;  // INT64_MAX + 1, exactly
  return deadline < kEnd ? static_cast<int64_t>(deadline) : INT64_MAX;
}

}  // namespace

Error PairingCancelledError() {
  return fail("pairing cancelled");
}

Error PairingExpiredError() {
  return fail("pairing code expired");
}

PairingSession::PairingSession(PairingOptions options) : opts_(std::move(options)) {
  if (opts_.fetchFn == nullptr || opts_.now == nullptr || opts_.timers == nullptr) {
    diag("pairing", "PairingSession needs an HTTP client, a wall clock and timers");
    std::abort();
  }
  // Resolved once, so the code request, the polls and the approval address of a session all name
  // the same server.
  origin_ = opts_.origin ? *opts_.origin : cadOrigin();
}

PairingSession::~PairingSession() {
  // The timer's callback holds a bare this, so it must not outlive the session. Requests in flight
  // need no such step: their callbacks see alive_ expired.
  if (sleepHandle_) opts_.timers->clear(*sleepHandle_);
}

std::optional<std::string> PairingSession::approvalUrl() const {
  if (!currentCode_) return std::nullopt;
  return pairingApprovalUrl(origin_, *currentCode_);
}

void PairingSession::start(Completion<std::string> done) {
  if (running_) {
    // The running pairing is left alone; this call fails on its own, later.
    opts_.timers->setTimeout(0, [done] { done(fail(std::string(PAIRING_ALREADY_STARTED))); });
    return;
  }
  running_ = true;
  done_ = std::move(done);
  // cancel() came before start(). The flag is not reset, so a cancelled session cannot pair again.
  if (cancelled_) {
    // Never complete inside the call that started the work.
    sleepHandle_ = opts_.timers->setTimeout(0, [this] {
      sleepHandle_.reset();
      finish(PairingCancelledError());
    });
    return;
  }
  run();
}

void PairingSession::cancel() {
  if (cancelled_) return;
  cancelled_ = true;
  // No wait to cut short; run(), sleep() and codeDied() read the flag when they are next reached.
  if (!sleepHandle_) return;
  opts_.timers->clear(*sleepHandle_);
  sleepHandle_.reset();
  if (!wake_) return;
  // The wait ends now; what follows it runs on the next turn of the loop, not inside cancel().
  sleepHandle_ = opts_.timers->setTimeout(0, [this] {
    sleepHandle_.reset();
    auto wake = std::move(wake_);
    wake_ = nullptr;
    wake();
  });
}

void PairingSession::run() {
  if (cancelled_) return finish(PairingCancelledError());
  requestCode([this](std::optional<PairingCode> code) {
    // A code that arrives for a cancelled session is never shown: its owner has moved on, and
    // announcing it would open an approval page nobody waits on.
    if (cancelled_) return finish(PairingCancelledError());
    if (!code) {
      // A failed request, already reported by requestCode(), is tried again after one interval.
      sleep(opts_.pollIntervalMs, [this] { run(); });
      return;
    }
    currentCode_ = code->code;
    deadlineMs_ = deadlineAfter(opts_.now->epochMs(), code->expiresInSeconds);
    if (opts_.onCode) {
      // The owner may destroy the session inside onCode: the copy keeps the running function
      // alive, and the weak reference tells whether members may still be used.
      const std::weak_ptr<char> alive = alive_;
      auto onCode = opts_.onCode;
      onCode(code->code, pairingApprovalUrl(origin_, code->code));
      if (alive.expired()) return;
    }
    pollUntilDeadline();
  });
}

void PairingSession::pollUntilDeadline() {
  // Tested before the wait, so the last poll can fall after the deadline: with 500 ms left and a
  // 2000 ms interval, it goes out 1500 ms late.
  if (opts_.now->epochMs() >= deadlineMs_) return codeDied();
  sleep(opts_.pollIntervalMs, [this] {
    if (cancelled_) return finish(PairingCancelledError());
    poll(*currentCode_, [this](PollOutcome outcome) {
      switch (outcome.kind) {
        case PollOutcome::Kind::pending:
        case PollOutcome::Kind::unavailable:
          return pollUntilDeadline();
        case PollOutcome::Kind::expired:
          return codeDied();
        case PollOutcome::Kind::claimed:
          // Saved before finish(), so the token is already in the store when the completion runs.
          saveDeviceToken(outcome.token, opts_.storage);
          currentCode_.reset();
          return finish(outcome.token);
      }
    });
  });
}

void PairingSession::codeDied() {
  currentCode_.reset();
  if (cancelled_) return finish(PairingCancelledError());
  if (!opts_.renewOnExpiry) return finish(PairingExpiredError());
  // A fresh code after one interval, never at once: a server that hands out codes that die at
  // once (or answers every poll with 404) would otherwise be asked for codes back to back.
  sleep(opts_.pollIntervalMs, [this] { run(); });
}

void PairingSession::requestCode(std::function<void(std::optional<PairingCode>)> then) {
  const std::weak_ptr<char> alive = alive_;
  opts_.fetchFn->fetch(
      request("POST", origin_ + "/api/radio/pair/start"),
      [this, alive, then = std::move(then)](Result<HttpResponse> result) {
        if (alive.expired()) return;
        auto failed = [&](const std::string& error) {
          reportError(error);
          // onError may have destroyed the session, so it is checked again before going on.
          if (!alive.expired()) then(std::nullopt);
        };
        if (!result) return failed(result.error());
        const HttpResponse& response = result.value();
        if (!isSuccess(response.status)) {
          return failed("pair/start returned " + std::to_string(response.status));
        }
        // With exceptions turned off, bad JSON comes back as a discarded value.
        const auto body = nlohmann::json::parse(response.body, nullptr, false);
        if (body.is_discarded()) return failed("pair/start returned a body that is not JSON");
        const auto code = body.is_object() ? body.find("code") : body.end();
        if (!body.is_object() || code == body.end() || !code->is_string() ||
            trim(code->get<std::string>()).empty()) {
          return failed("pair/start returned no code");
        }
        PairingCode pairingCode{trim(code->get<std::string>()), DEFAULT_CODE_LIFETIME_S};
        const auto expiresIn = body.find("expires_in");
        // A missing, non-numeric, zero or negative lifetime leaves the default: 120 gives 120
        // seconds, while "120" or 0 gives 300.
        if (expiresIn != body.end() && expiresIn->is_number() && expiresIn->get<double>() > 0) {
          pairingCode.expiresInSeconds = expiresIn->get<double>();
        }
        then(pairingCode);
      });
}

void PairingSession::poll(const std::string& code, std::function<void(PollOutcome)> then) {
  const std::weak_ptr<char> alive = alive_;
  opts_.fetchFn->fetch(
      request("GET", origin_ + "/api/radio/pair/poll?code=" + percentEncode(code)),
      [this, alive, then = std::move(then)](Result<HttpResponse> result) {
        if (alive.expired()) return;
        auto unavailable = [&](const std::string& error) {
          reportError(error);
          if (!alive.expired()) then({PollOutcome::Kind::unavailable, {}});
        };
        if (!result) return unavailable(result.error());
        const HttpResponse& response = result.value();
        // Tested ahead of the general status check because 404 means the code is dead, whereas a
        // 503, say, keeps the same code and polls again.
        if (response.status == 404) return then({PollOutcome::Kind::expired, {}});
        if (!isSuccess(response.status)) {
          return unavailable("pair/poll returned " + std::to_string(response.status));
        }
        const auto body = nlohmann::json::parse(response.body, nullptr, false);
        if (body.is_discarded()) return unavailable("pair/poll returned a body that is not JSON");
        // value() throws on anything but an object, so the type is checked first; a missing status
        // becomes null and does not match.
        if (body.is_object() && body.value("status", nlohmann::json()) == "claimed") {
          const auto token = body.find("token");
          if (token != body.end() && token->is_string() && !token->get<std::string>().empty()) {
            return then({PollOutcome::Kind::claimed, token->get<std::string>()});
          }
        }
        // Also reached by a claim without a usable token, which is polled again.
        then({PollOutcome::Kind::pending, {}});
      });
}

void PairingSession::sleep(double ms, std::function<void()> then) {
  // cancel() has already run and would return at once if called again, so a new wait could not be
  // cut short; the continuation runs now and finds the flag.
  if (cancelled_) return then();
  wake_ = std::move(then);
  sleepHandle_ = opts_.timers->setTimeout(ms, [this] {
    sleepHandle_.reset();
    // Moved out before the call, because the continuation may call sleep() again and set a new
    // wake_, or end with the session destroyed.
    auto wake = std::move(wake_);
    wake_ = nullptr;
    wake();
  });
}

void PairingSession::finish(Result<std::string> outcome) {
  // State is cleared before the completion runs, and no member is touched after it, so the owner
  // may call start() again or destroy the session inside.
  running_ = false;
  auto done = std::move(done_);
  done_ = nullptr;
  if (done) done(std::move(outcome));
}

void PairingSession::reportError(const std::string& error) {
  if (!opts_.onError) return;
  auto onError = opts_.onError;  // the owner may drop the session inside the call
  onError(error);
}

HttpRequest PairingSession::request(const char* method, std::string url) const {
  return HttpRequest{.method = method,
                     .url = std::move(url),
                     .headers = {{"Accept", "application/json"}},
                     .withCredentials = false};
}

}  // namespace kestrel::panel
