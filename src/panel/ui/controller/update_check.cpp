/*
 * Finds out whether a newer release than the running one has been published, and completes with a
 * notice or with none. A check picks the platform's key, fetches the latest-version document from
 * the update host, takes that platform's version text out of it and compares it with the running
 * version as numbers. No shell, no known version, a failed fetch, a malformed document and an
 * unreadable version each end the same way, as no notice. The checks keep no state between calls.
 */
#include "panel/ui/controller/update_check.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

namespace kestrel::panel {
namespace {

constexpr std::string_view kBlanks = " \t\r\n\f\v";

// Digits only, so a sign, a blank or an empty part, as in "1..2", rejects the version. A number
// too large for 64 bits is rejected as well, not wrapped.
std::optional<uint64_t> parsePart(std::string_view part) {
  if (part.empty()) return std::nullopt;
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
  return value;
}

// Later on the loop, as every completion must be.
void completeLater(const UpdateCheckOptions& options, UpdateCompletion done,
                   std::optional<UpdateNotice> notice) {
  // Needed only where no fetch is made; the fetch path never touches the timers.
  if (!options.timers) throw std::logic_error("update check needs timers");
  options.timers->setTimeout(
      0, [done = std::move(done), notice = std::move(notice)] { done(notice); });
}

// The `version` text inside the document's `platformKey` object; none for anything else.
std::optional<std::string> publishedVersion(const std::string& body, const char* platformKey) {
  // With exceptions off, malformed JSON yields a discarded value, which is not an object and so
  // ends in the next return.
  const auto doc = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return std::nullopt;
  const auto platform = doc.find(platformKey);
  if (platform == doc.end() || !platform->is_object()) return std::nullopt;
  const auto version = platform->find("version");
  if (version == platform->end() || !version->is_string()) return std::nullopt;
  return version->get<std::string>();
}

void checkLatest(const UpdateCheckOptions& options, const char* platformKey,
                 UpdateCompletion done) {
  const std::string current = options.appVersion.value_or("");
  if (current.empty() || !options.fetch) {
    completeLater(options, std::move(done), std::nullopt);
    return;
  }
  std::string host = options.updateHost;
  while (!host.empty() && host.back() == '/') host.pop_back();
  // The callback holds copies and not `options`, which may be gone when the reply comes.
  // `platformKey` is kept as a bare pointer, so callers must pass a string literal or something as
  // long-lived.
  options.fetch(host + "/version/latest",
                [current, platformKey, done = std::move(done)](Result<LatestVersionReply> reply) {
                  // ok() must be tested first, since a failed result has no status to read.
                  const bool success =
                      reply.ok() && reply.value().status >= 200 && reply.value().status < 300;
                  if (!success) return done(std::optional<UpdateNotice>());
                  auto latest = publishedVersion(reply.value().body, platformKey);
                  if (!latest || !isNewerVersion(*latest, current)) {
                    return done(std::optional<UpdateNotice>());
                  }
                  // Shown as published: a leading "v" stays in the text.
                  done(std::optional<UpdateNotice>(UpdateNotice{std::move(*latest), false}));
                });
}

}  // namespace

std::optional<VersionTriple> parseVersion(std::string_view text) {
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
  if (text.starts_with('v')) text.remove_prefix(1);
  // Cut before splitting, so dots in a suffix aren't counted: "v1.4.0-rc.2" reads as 1.4.0 and is
  // not newer than "1.4.0".
  text = text.substr(0, text.find_first_of("-+"));

  std::string_view parts[3] = {"0", "0", "0"};
  // Parts left out stay "0": "2.1" gives 2, 1, 0. A third dot brings index to 3 and rejects the
  // text.
  for (int index = 0;; ++index) {
    if (index == 3) return std::nullopt;
    const auto dot = text.find('.');
    parts[index] = text.substr(0, dot);
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  VersionTriple version;
  uint64_t* fields[3] = {&version.major, &version.minor, &version.patch};
  for (int index = 0; index < 3; ++index) {
    const auto value = parsePart(parts[index]);
    if (!value) return std::nullopt;
    *fields[index] = *value;
  }
  return version;
}

// False when either text can't be parsed, and when both are equal.
bool isNewerVersion(std::string_view candidate, std::string_view current) {
  const auto a = parseVersion(candidate);
  const auto b = parseVersion(current);
  return a && b && *a > *b;
}

std::optional<std::string> getAppVersion() {
  const std::string version = build::kVersion;
  if (version.empty()) return std::nullopt;
  return version;
}

bool isMacPlatform() {
#ifdef __APPLE__
  return true;
#else
  return false;
#endif
}

void checkForUpdate(const UpdateCheckOptions& options, UpdateCompletion done) {
  if (!options.shellPresent) return completeLater(options, std::move(done), std::nullopt);
  if (options.mac) return checkLatestMac(options, std::move(done));
  checkLatestLinux(options, std::move(done));
}

void checkLatestMac(const UpdateCheckOptions& options, UpdateCompletion done) {
  checkLatest(options, "macos", std::move(done));
}

void checkLatestLinux(const UpdateCheckOptions& options, UpdateCompletion done) {
  checkLatest(options, "linux", std::move(done));
}

bool installPendingUpdate() {
  return false;
}

}  // namespace kestrel::panel
