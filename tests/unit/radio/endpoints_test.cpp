/*
 * Checks how the panel derives its server addresses. An origin is picked first, from the page
 * location if that is an http or https page on a loopback host, otherwise from the build's
 * configuration. The page, socket and pairing addresses are then built on that origin, with the
 * token and code percent-encoded into the query.
 */
#include "panel/radio/endpoints.h"

#include <gtest/gtest.h>

namespace kestrel::panel {
namespace {

TEST(Endpoints, ConfiguredOriginTrimsWhitespaceAndTrailingSlashes) {
  struct Case {
    const char* override;
    const char* fallback;
    const char* expected;
  };
  // An override that is empty or only whitespace counts as unset and yields the fallback, which is
  // trimmed in the same way.
  const Case cases[] = {
      {"", "https://cad.example.net", "https://cad.example.net"},
      {" \t\n ", "https://cad.example.net//", "https://cad.example.net"},
      {"  https://other.example.org/ ", "https://cad.example.net", "https://other.example.org"},
      {"https://other.example.org///", "https://cad.example.net", "https://other.example.org"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(configuredCadOrigin(c.override, c.fallback), c.expected) << "'" << c.override << "'";
  }
  // Without arguments the build's own two constants are used, so this holds whatever the build was
  // configured with.
  EXPECT_EQ(configuredCadOrigin(),
            configuredCadOrigin(build::kCadOriginOverride, build::kDefaultCadOrigin));
}

TEST(Endpoints, OnlyAnHttpPageOnALoopbackHostLendsItsOrigin) {
  const std::string configured = configuredCadOrigin();
  struct Case {
    OptionalLocation location;
    std::string origin;
    std::string socketUrl;
  };
  // An empty socketUrl means the socket address is not checked for that row, because it would
  // depend on the configured origin.
  const Case cases[] = {
      {PageLocation{"http:", "localhost", "http://localhost:5173"}, "http://localhost:5173",
       "ws://localhost:5173/radio/ws"},
      {PageLocation{"https:", "[::1]", "https://[::1]:8443/"}, "https://[::1]:8443",
       "wss://[::1]:8443/radio/ws"},
      {PageLocation{"http:", "127.0.0.1", "http://127.0.0.1"}, "http://127.0.0.1",
       "ws://127.0.0.1/radio/ws"},
      // The shell's own scheme, other hosts, odd case and incomplete locations: not loopback.
      {PageLocation{"kestrel:", "localhost", "kestrel://localhost"}, configured, ""},
      {PageLocation{"http:", "127.0.0.2", "http://127.0.0.2"}, configured, ""},
      {PageLocation{"http:", "LOCALHOST", "http://LOCALHOST"}, configured, ""},
      {PageLocation{"http:", "localhost", ""}, configured, ""},
      {std::nullopt, configured, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cadOrigin(c.location), c.origin);
    if (!c.socketUrl.empty()) {
      EXPECT_EQ(radioSocketUrl(std::nullopt, c.location), c.socketUrl);
    }
  }
  EXPECT_EQ(cadOrigin(), configured);  // the native panel has no page location
}

TEST(Endpoints, BuildsEveryAddressFromTheOrigin) {
  const OptionalLocation dev = PageLocation{"http:", "localhost", "http://localhost:8080"};
  EXPECT_EQ(cadUrl("api/me", dev), "http://localhost:8080/api/me");
  // cadUrl adds a missing leading slash but does not encode: the space in the query stays as it
  // is, so callers must encode their values.
  EXPECT_EQ(cadUrl("/api/x?a=b c", dev), "http://localhost:8080/api/x?a=b c");
  EXPECT_EQ(radioSocketUrl("a b/c+d?e&f=g", dev),
            "ws://localhost:8080/radio/ws?token=a%20b%2Fc%2Bd%3Fe%26f%3Dg");
  // An empty token drops the query altogether, just as having no token does.
  EXPECT_EQ(radioSocketUrl("", dev), "ws://localhost:8080/radio/ws");
  EXPECT_EQ(pairingApprovalUrl("https://o.example", "AB 12"),
            "https://o.example/radio/pair?code=AB%2012");
}

TEST(Endpoints, SocketUrlSchemesAndSlashes) {
  EXPECT_EQ(toSocketUrl("https://x.example/p"), "wss://x.example/p");
  EXPECT_EQ(toSocketUrl("http://x.example"), "ws://x.example");
  // The scheme is matched by exact case, and an address that does not match comes back unchanged.
  EXPECT_EQ(toSocketUrl("HTTPS://x.example"), "HTTPS://x.example");
  EXPECT_EQ(toSocketUrl("ftp://x.example"), "ftp://x.example");
  EXPECT_EQ(trimTrailingSlashes("https://x///"), "https://x");
  EXPECT_EQ(trimTrailingSlashes("https://x/a"), "https://x/a");
  EXPECT_EQ(trimTrailingSlashes("///"), "");
}

TEST(Endpoints, PercentEncodeLeavesExactlyTheUnreservedSet) {
  EXPECT_EQ(percentEncode("AZaz09-_.!~*'()"), "AZaz09-_.!~*'()");
  EXPECT_EQ(percentEncode(" /+?&=%#:@"), "%20%2F%2B%3F%26%3D%25%23%3A%40");
  // Encoding works byte by byte with uppercase hex digits, so the two UTF-8 bytes of "é" become
  // %C3%A9, and a byte that is not valid UTF-8 is encoded too.
  EXPECT_EQ(percentEncode("\xC3\xA9\x01\xFF"), "%C3%A9%01%FF");
  EXPECT_EQ(percentEncode(""), "");
}

}  // namespace
}  // namespace kestrel::panel
