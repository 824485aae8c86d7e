/*
 * Keeps a map of live pairing codes, each with an expiry and, once approved, a device token. The
 * path is issue(), approve(), then poll(), which hands the token over and removes the code.
 * Approval writes the token into the directory shared with the server, so it is valid there before
 * the unit collects it. Searches by code go through find(), which normalises the text and drops an
 * expired entry on the way.
 */
#include "pairing_desk.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <algorithm>
#include <cctype>

namespace kestrel::cadsim {
namespace {

// Trims and upper-cases, so " abcd-efgh\n" becomes "ABCD-EFGH"; text of blanks alone becomes
// empty.
std::string normalised(const std::string& code) {
  const auto first = code.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  std::string out = code.substr(first, code.find_last_not_of(" \t\r\n") - first + 1);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

}  // namespace

std::string randomSecret(size_t bytes) {
  // The buffer starts uninitialised and is filled in whole 32-bit words, so `bytes` must be a
  // multiple of 4. The default 32 makes eight words and 43 characters of text.
  QByteArray data(static_cast<qsizetype>(bytes), Qt::Uninitialized);
  // QRandomGenerator::system() is the operating system's cryptographic source.
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(data.data()),
                                        static_cast<qsizetype>(bytes / sizeof(quint32)));
  return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
      .toStdString();
}

std::string PairingDesk::makeCode() {
  static constexpr char kAlphabet[] = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";  // no 0/O, 1/I/L
  // Less one for the terminating NUL: 31 characters, so bounded() yields indexes 0 to 30.
  constexpr quint32 kSize = sizeof(kAlphabet) - 1;
  std::string code;
  for (int i = 0; i < 8; ++i) {
    if (i == 4) code += '-';
    code += kAlphabet[QRandomGenerator::system()->bounded(kSize)];
  }
  return code;
}

PairingDesk::PairingDesk(int codeTtlSeconds, bool autoApprove, TokenDirectory& tokens,
                         std::function<void(const std::string&)> log)
    : ttlSeconds_(codeTtlSeconds),
      autoApprove_(autoApprove),
      tokens_(tokens),
      log_(std::move(log)) {}

std::optional<PairingDesk::Issued> PairingDesk::issue() {
  // Expired codes go first so that they do not count towards the limit.
  purgeExpired();
  if (codes_.size() >= kMaxLiveCodes) {
    log("pairing code refused: " + std::to_string(codes_.size()) + " codes are live");
    return std::nullopt;
  }
  std::string code;
  do {
    code = makeCode();
  } while (find(code) != codes_.end());
  codes_[code] = Entry{Clock::now() + std::chrono::seconds(ttlSeconds_), std::nullopt};
  log("pairing code " + code + " issued, valid for " + std::to_string(ttlSeconds_) + " s");
  // The entry must already be in the map, since approve() looks it up. The callsigns run AUTO1,
  // AUTO2 and so on.
  if (autoApprove_) approve(code, "AUTO" + std::to_string(++autoCallsigns_));
  return Issued{code, ttlSeconds_};
}

std::map<std::string, PairingDesk::Entry>::iterator PairingDesk::find(const std::string& code) {
  const auto it = codes_.find(normalised(code));
  if (it == codes_.end()) return it;
  if (Clock::now() >= it->second.expires) {
    forget(it, "expired");
    return codes_.end();
  }
  return it;
}

std::map<std::string, PairingDesk::Entry>::iterator PairingDesk::forget(
    std::map<std::string, Entry>::iterator it, const char* why) {
  // Only an uncollected token can be here, because poll() removes a claimed entry without calling
  // forget().
  if (it->second.token) tokens_.erase(*it->second.token);
  log("pairing code " + it->first + " " + why);
  return codes_.erase(it);
}

void PairingDesk::purgeExpired() {
  const auto now = Clock::now();
  for (auto it = codes_.begin(); it != codes_.end();) {
    it = now >= it->second.expires ? forget(it, "expired") : std::next(it);
  }
}

void PairingDesk::log(const std::string& line) {
  const double nowMs =
      std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
  if (!logLimit_.take(nowMs)) {
    ++linesLeftOut_;
    return;
  }
  if (linesLeftOut_ == 0) {
    log_(line);
    return;
  }
  log_(line + " (" + std::to_string(linesLeftOut_) + " pairing lines before this one left out)");
  linesLeftOut_ = 0;
}

PairingDesk::State PairingDesk::lookup(const std::string& code) {
  const auto it = find(code);
  if (it == codes_.end()) return State::unknown;
  return it->second.token ? State::approved : State::pending;
}

PairingDesk::Claim PairingDesk::poll(const std::string& code) {
  const auto it = find(code);
  if (it == codes_.end()) return {State::unknown, {}};
  if (!it->second.token) return {State::pending, {}};
  Claim claim{State::approved, *it->second.token};
  log("pairing code " + it->first + " claimed by its unit");
  // Erased directly: forget() would also revoke the token just handed out.
  codes_.erase(it);
  return claim;
}

bool PairingDesk::approve(const std::string& code, const std::string& callsign) {
  const auto it = find(code);
  // A second approval is refused, as it would replace the first token and leave that one valid in
  // the directory.
  if (it == codes_.end() || it->second.token) return false;
  const std::string token = randomSecret();
  tokens_[token] = callsign;
  it->second.token = token;
  log("pairing code " + it->first + " approved for " + callsign);
  return true;
}

}  // namespace kestrel::cadsim
