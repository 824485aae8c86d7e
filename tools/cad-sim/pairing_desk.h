// Pairing on the simulated CAD service: short codes a unit asks for, approval (by a person on
// the approval page, or at once with --auto-approve), and the one-time hand-over of the device
// token to the unit that polls.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace kestrel::cadsim {

// Device token -> callsign: every token the radio socket accepts.
using TokenDirectory = std::map<std::string, std::string>;

// A secret from the system's cryptographic random source, URL-safe.
std::string randomSecret(size_t bytes = 32);

class PairingDesk {
 public:
  using Clock = std::chrono::steady_clock;

  PairingDesk(int codeTtlSeconds, bool autoApprove, TokenDirectory& tokens,
              std::function<void(const std::string&)> log);

  struct Issued {
    std::string code;
    int expiresIn = 0;
  };
  Issued issue();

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

  int ttlSeconds_;
  bool autoApprove_;
  TokenDirectory& tokens_;
  std::function<void(const std::string&)> log_;
  std::map<std::string, Entry> codes_;
  int autoCallsigns_ = 0;
};

}  // namespace kestrel::cadsim
