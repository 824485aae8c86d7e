// Every CAD server address the panel uses, built from one base: the CAD origin. Pure
// functions; the origin is resolved again on every call.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "kestrel/build_config.h"

namespace kestrel::panel {

// The CAD service's origin when the build sets no override.
inline constexpr std::string_view DEFAULT_CAD_ORIGIN = build::kDefaultCadOrigin;

// Hosts whose page origin doubles as the CAD origin (exact, case-sensitive match).
inline constexpr std::array<std::string_view, 5> LOOPBACK_HOSTS = {"localhost", "127.0.0.1",
                                                                   "0.0.0.0", "::1", "[::1]"};

// Where the panel is served from. The native panel is not served from a URL, so in this
// program `currentLocation` yields none; the type stays so the loopback rule can be used
// (and tested) with a location passed in.
struct PageLocation {
  std::string protocol;  // scheme and colon: "http:", "https:", ...
  std::string hostname;  // host without port; an IPv6 literal keeps its brackets
  std::string origin;    // scheme://host[:port], no trailing slash
};

using OptionalLocation = std::optional<PageLocation>;

std::string trimTrailingSlashes(std::string_view text);
bool isLoopbackLocation(const OptionalLocation& location);

// The build-time override when non-blank after trimming, else DEFAULT_CAD_ORIGIN; no trailing
// slash. The two-argument form takes both settings explicitly.
std::string configuredCadOrigin();
std::string configuredCadOrigin(std::string_view override, std::string_view fallback);

OptionalLocation currentLocation();

std::string cadOrigin(const OptionalLocation& location = currentLocation());
std::string cadUrl(std::string_view path, const OptionalLocation& location = currentLocation());
std::string toSocketUrl(std::string_view url);
std::string radioSocketUrl(const std::optional<std::string>& token,
                           const OptionalLocation& location = currentLocation());
std::string pairingApprovalUrl(std::string_view origin, std::string_view code);
std::string percentEncode(std::string_view text);

}  // namespace kestrel::panel
