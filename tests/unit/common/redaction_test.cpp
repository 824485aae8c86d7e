#include "common/redaction.h"

#include <gtest/gtest.h>

namespace kestrel {
namespace {

TEST(RedactSecrets, HidesTokensInQueriesAndBearerCredentials) {
  struct Case {
    std::string in;
    std::string out;
  };
  for (const Case& c : {
           Case{"QWebSocket: wss://cad/radio/ws?token=abc%2F123 closed",
                "QWebSocket: wss://cad/radio/ws?token=<redacted> closed"},
           Case{"GET /radio/ws?x=1&token=s3cr3t&y=2", "GET /radio/ws?x=1&token=<redacted>&y=2"},
           Case{"Authorization: Bearer eyJ.abc-def", "Authorization: Bearer <redacted>"},
           Case{"'ws://h/radio/ws?TOKEN=q'", "'ws://h/radio/ws?TOKEN=<redacted>'"},
           Case{"nothing secret here", "nothing secret here"},
       }) {
    EXPECT_EQ(redactSecrets(c.in), c.out) << c.in;
  }
}

}  // namespace
}  // namespace kestrel
