/*
 * Resolves the CAD origin and builds server addresses from it. A loopback page location comes
 * first, then the build-time override, then the default. cadUrl and radioSocketUrl start from that
 * result, while pairingApprovalUrl takes an origin its caller has already resolved. cadOrigin
 * strips trailing slashes, so a path beginning with a slash can be appended directly.
 */
#include "panel/radio/endpoints.h"

#include <algorithm>

#include "panel/radio/compiled_origin.h"

namespace kestrel::panel {
namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
  // substr clamps to the text's length, so a text shorter than the prefix compares unequal instead
  // of throwing.
  return text.substr(0, prefix.size()) == prefix;
}

std::string_view trimWhitespace(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

bool isUnreserved(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  constexpr std::string_view kMarks = "-_.!~*'()";
  return kMarks.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string trimTrailingSlashes(std::string_view text) {
  const auto end = text.find_last_not_of('/');
  return std::string(end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1));
}

bool isLoopbackLocation(const OptionalLocation& location) {
  if (!location || location->origin.empty()) return false;
  if (location->protocol != "http:" && location->protocol != "https:") return false;
  return std::find(LOOPBACK_HOSTS.begin(), LOOPBACK_HOSTS.end(), location->hostname) !=
         LOOPBACK_HOSTS.end();
}

std::string configuredCadOrigin(std::string_view override, std::string_view fallback) {
  const std::string_view trimmed = trimWhitespace(override);
  // An override of blanks counts as unset; slashes are trimmed from whichever value wins.
  return trimTrailingSlashes(trimmed.empty() ? fallback : trimmed);
}

std::string configuredCadOrigin() {
  return configuredCadOrigin(compiledCadOriginOverride(), DEFAULT_CAD_ORIGIN);
}

OptionalLocation currentLocation() {
  return std::nullopt;
}

std::string cadOrigin(const OptionalLocation& location) {
  if (isLoopbackLocation(location)) return trimTrailingSlashes(location->origin);
  return configuredCadOrigin();
}

std::string cadUrl(std::string_view path, const OptionalLocation& location) {
  std::string url = cadOrigin(location);
  if (!startsWith(path, "/")) url += '/';
  url += path;
  return url;
}

std::string toSocketUrl(std::string_view url) {
  if (startsWith(url, "https://")) return "wss://" + std::string(url.substr(8));
  if (startsWith(url, "http://")) return "ws://" + std::string(url.substr(7));
  return std::string(url);
}

std::string radioSocketUrl(const std::optional<std::string>& token,
                           const OptionalLocation& location) {
  std::string url = toSocketUrl(cadOrigin(location)) + "/radio/ws";
  // Encoded so that a '&' or '#' in the token cannot cut the query short.
  if (token && !token->empty()) url += "?token=" + percentEncode(*token);
  return url;
}

std::string pairingApprovalUrl(std::string_view origin, std::string_view code) {
  return std::string(origin) + "/radio/pair?code=" + percentEncode(code);
}

std::string percentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (const char ch : text) {
    // Unsigned, because a negative char would shift to a negative index into kHex. Byte 0xC3 gives
    // indexes 12 and 3, hence "%C3".
    const auto c = static_cast<unsigned char>(ch);
    if (isUnreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

}  // namespace kestrel::panel
