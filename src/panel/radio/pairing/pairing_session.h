// PairingSession: one device pairing, from the first code request to the stored token. Asks
// the CAD server for a short code, announces it with its approval address, polls until the code
// is claimed, renews dead codes, and retries every server or network failure without end.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/completion.h"
#include "panel/platform/http_client.h"
#include "panel/platform/key_value_store.h"
#include "panel/platform/timers.h"

namespace kestrel::panel {

inline constexpr double DEFAULT_CODE_LIFETIME_S = 300;

// The errors `start` can end with; compare a failure's text with these.
Error PairingCancelledError();  // "pairing cancelled"
Error PairingExpiredError();    // "pairing code expired"
inline constexpr std::string_view PAIRING_ALREADY_STARTED = "pairing already started";

// The facilities (fetchFn, now, timers) have no usable default in this Qt-free layer: the
// panel's assembly passes the platform's; tests pass substitutes. They must outlive the session.
struct PairingOptions {
  std::optional<std::string> origin;  // none: cadOrigin()
  HttpClient* fetchFn = nullptr;
  double pollIntervalMs = 2000;    // before every poll, and after a failed code request
  const WallClock* now = nullptr;  // code deadlines
  Timers* timers = nullptr;        // one-shot waits (setTimeout / clear)
  // Where the token is saved; none: not saved. The panel passes defaultTokenStore().
  KeyValueStore* storage = nullptr;
  bool renewOnExpiry = true;  // a dead code is replaced; when false, start fails
  std::function<void(const std::string& code, const std::string& approvalUrl)> onCode;
  std::function<void(const std::string& error)> onError;  // each failed request, then retried
};

struct PairingCode {
  std::string code;  // trimmed, non-empty
  double expiresInSeconds = DEFAULT_CODE_LIFETIME_S;
};

struct PollOutcome {
  enum class Kind { pending, unavailable, expired, claimed };
  Kind kind = Kind::pending;
  std::string token;  // with `claimed`
};

// Everything runs on the UI thread. The owner may destroy the session from inside its events;
// a session destroyed while `start` runs never completes it.
class PairingSession {
 public:
  explicit PairingSession(PairingOptions options);
  ~PairingSession();
  PairingSession(const PairingSession&) = delete;
  PairingSession& operator=(const PairingSession&) = delete;

  const std::optional<std::string>& code() const { return currentCode_; }
  std::optional<std::string> approvalUrl() const;
  bool isCancelled() const { return cancelled_; }

  // Completes, later, with the device token (already saved), or fails with
  // PairingCancelledError, PairingExpiredError or "pairing already started". Server and network
  // failures are never its outcome: they are retried.
  void start(Completion<std::string> done);
  // Ends the current wait at once; `start` then fails with PairingCancelledError. A request
  // already in flight is not aborted.
  void cancel();

 private:
  void run();
  void pollUntilDeadline();
  void codeDied();
  void requestCode(std::function<void(std::optional<PairingCode>)> then);
  void poll(const std::string& code, std::function<void(PollOutcome)> then);
  void sleep(double ms, std::function<void()> then);
  void finish(Result<std::string> outcome);
  void reportError(const std::string& error);
  HttpRequest request(const char* method, std::string url) const;

  std::string origin_;
  PairingOptions opts_;
  bool cancelled_ = false;
  bool running_ = false;
  std::function<void()> wake_;
  std::optional<TimerId> sleepHandle_;
  std::optional<std::string> currentCode_;
  int64_t deadlineMs_ = 0;
  Completion<std::string> done_;
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace kestrel::panel
