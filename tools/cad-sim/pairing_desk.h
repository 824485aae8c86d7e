// Pairing on the simulated CAD service: short codes a unit asks for, approval (by a person on
// the approval page, or at once with --auto-approve), and the one-time hand-over of the device
// token to the unit that polls.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "rate_limiter.h"

namespace kestrel::cadsim {

// Device token -> callsign: every token the radio socket accepts.
using TokenDirectory = std::map<std::string, std::string>;

// A secret from the system's cryptographic random source, URL-safe.
std::string randomSecret(size_t bytes = 32);

class PairingDesk {
 public:
  using Clock = std::chrono::steady_clock;

  // Live codes at most: any web page can ask for codes (a cross-origin POST needs no
  // permission), and each one costs memory until it expires.
  static constexpr size_t kMaxLiveCodes = 1000;

  PairingDesk(int codeTtlSeconds, bool autoApprove, TokenDirectory& tokens,
              std::function<void(const std::string&)> log);

  struct Issued {
    std::string code;
    int expiresIn = 0;
  };
  // None while kMaxLiveCodes codes are live.
  std::optional<Issued> issue();

  // Codes not yet expired (and not yet claimed).
  size_t liveCodes() const { return codes_.size(); }

  enum class State { unknown, pending, approved };
  // Unknown also for an expired code. The code is matched without regard to case or
  // surrounding spaces.
  State lookup(const std::string& code);

  struct Claim {
    State state = State::unknown;
    std::string token;  // with `approved`: handed out once, then the code is gone
  };
  Claim poll(const std::string& code);

  // False when the code is unknown, expired or already approved.
  bool approve(const std::string& code, const std::string& callsign);

  // Codes pairs up to 9 characters: four, a hyphen, four, from letters and digits that cannot
  // be mistaken for one another.
  static std::string makeCode();

 private:
  struct Entry {
    Clock::time_point expires;
    std::optional<std::string> token;
  };

  std::map<std::string, Entry>::iterator find(const std::string& code);
  // Forgets the code, and the token minted for it when its unit never picked it up.
  std::map<std::string, Entry>::iterator forget(std::map<std::string, Entry>::iterator it,
                                                const char* why);
  void purgeExpired();
  // A flood of requests must not become a flood of log lines: a few a second pass, each
  // saying how many were left out before it.
  void log(const std::string& line);

  int ttlSeconds_;
  bool autoApprove_;
  TokenDirectory& tokens_;
  std::function<void(const std::string&)> log_;
  std::map<std::string, Entry> codes_;
  int autoCallsigns_ = 0;
  RateLimiter logLimit_{5, 20};
  size_t linesLeftOut_ = 0;
};

}  // namespace kestrel::cadsim
