// The update notice: once at start-up the panel asks the update host for the latest published
// version of this platform and, when it is newer than the running one, tells the user to
// reinstall. There is no updater service here, so nothing is ever installed automatically.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/completion.h"
#include "kestrel/build_config.h"
#include "panel/platform/timers.h"

namespace kestrel::panel {

// What the LCD shows for 8 s. `autoInstall` ("auto") is set only when an updater installs the
// update itself; the reinstall notice has it false.
struct UpdateNotice {
  std::string version;
  bool autoInstall = false;
  bool operator==(const UpdateNotice&) const = default;
};

struct VersionTriple {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  auto operator<=>(const VersionTriple&) const = default;
};

// "v1.2.3", "1.2", " 2 ", "1.2.3-beta.1" are versions; "1.2.3.4", "1.x", "V1.2.3", "1..2" and
// "" are not. A part too large for 64 bits is not a version either.
std::optional<VersionTriple> parseVersion(std::string_view text);

// True only when both parse and `candidate` is strictly newer (numerically, suffixes dropped).
bool isNewerVersion(std::string_view candidate, std::string_view current);

// The running application's version; none when the build carries none.
std::optional<std::string> getAppVersion();

// Whether this build runs on macOS, whose reinstall check reads the document's "macos" object.
bool isMacPlatform();

// The finished exchange of the one GET the check makes.
struct LatestVersionReply {
  int status = 0;
  std::string body;
};

// GET `url` without credentials and past every cache; completes later on the UI loop, failing
// when no response came at all.
using LatestVersionFetch =
    std::function<void(const std::string& url, Completion<LatestVersionReply> done)>;

struct UpdateCheckOptions {
  // Base address of the update host (scheme and host, no trailing slash).
  std::string updateHost = build::kUpdateHost;
  std::optional<std::string> appVersion = getAppVersion();
  // The shell-presence test, taken by the caller at the moment of the check.
  bool shellPresent = true;
  bool mac = isMacPlatform();
  LatestVersionFetch fetch;  // missing: every check gives no notice
  // Delivers the answers that need no request on a later turn of the loop. Required.
  Timers* timers = nullptr;
};

// Completes with a notice or none, and never with an error: every failure is "no notice".
using UpdateCompletion = Completion<std::optional<UpdateNotice>>;

// Outside the shell: none, without a request. Otherwise the reinstall check of this platform.
void checkForUpdate(const UpdateCheckOptions& options, UpdateCompletion done);

// The reinstall check against "{update host}/version/latest", reading `macos.version`.
void checkLatestMac(const UpdateCheckOptions& options, UpdateCompletion done);

// The same check reading `linux.version`, for the Linux build.
void checkLatestLinux(const UpdateCheckOptions& options, UpdateCompletion done);

// No updater service and no relaunch exist in this system: there is never a pending update to
// install, so this is always false.
bool installPendingUpdate();

}  // namespace kestrel::panel
