/*
 * Compares what redactSecrets() returns with exact expected text, over short log lines and over
 * lines of 200,000 characters and more.
 */
#include "common/redaction.h"

#include <gtest/gtest.h>

namespace kestrel {
namespace {

TEST(RedactSecrets, HidesTokensInQueriesAndBearerCredentials) {
  struct Case {
    std::string in;
    std::string out;
  };
  // The edge rows fix where a value ends: '&', '#' or a closing quote after token=, ';' after a
  // bearer credential. An empty token value still gets the marker, while Bearer with no credential
  // stays as it is. In "Bearer token=abc" the credential takes the whole word, so one marker comes
  // out, not two.
  for (const Case& c : {
           Case{"QWebSocket: wss://cad/radio/ws?token=abc%2F123 closed",
                "QWebSocket: wss://cad/radio/ws?token=<redacted> closed"},
           Case{"GET /radio/ws?x=1&token=s3cr3t&y=2", "GET /radio/ws?x=1&token=<redacted>&y=2"},
           Case{"Authorization: Bearer eyJ.abc-def", "Authorization: Bearer <redacted>"},
           Case{"'ws://h/radio/ws?TOKEN=q'", "'ws://h/radio/ws?TOKEN=<redacted>'"},
           Case{"nothing secret here", "nothing secret here"},
           Case{"?token=&x=1 and token=a#b", "?token=<redacted>&x=1 and token=<redacted>#b"},
           Case{"bearer\t\tabc;def, Bearer ;x, Bearer",
                "bearer\t\t<redacted>;def, Bearer ;x, Bearer"},
           Case{"Bearer token=abc", "Bearer <redacted>"},
       }) {
    EXPECT_EQ(redactSecrets(c.in), c.out) << c.in;
  }
}

// A line of tens of thousands of characters once overflowed the stack of the pattern matcher
// this replaced; the scan takes any length.
TEST(RedactSecrets, TakesVeryLongLines) {
  const std::string value(200000, 'x');
  EXPECT_EQ(redactSecrets("token=" + value + " Bearer " + value),
            "token=<redacted> Bearer <redacted>");
  const std::string plain(200000, 'a');
  EXPECT_EQ(redactSecrets(plain), plain);
}

}  // namespace
}  // namespace kestrel
