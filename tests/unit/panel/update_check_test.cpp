// The update notice: version parsing and comparison, and the reinstall check against a
// hand-answered update host.
#include "panel/ui/controller/update_check.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/fakes/manual_time.h"

namespace kestrel::panel {
namespace {

// Checks how version text becomes three numbers, how two versions are compared, and how a server's
// reply becomes a notice or none. In the fixture, check() starts a request whose url and
// completion are stored, reply() completes it, and the outcome lands in results. A check that
// sends no request completes through the manual clock instead, so such a test has to run the
// timers. A failed check reports an empty notice, not an error, which check() asserts for each
// completion.
TEST(Version, Parse) {
  using V = VersionTriple;
  const struct {
    const char* text;
    // One to three numbers are accepted, with missing ones read as 0, so " 2 " is 2.0.0. One
    // lowercase v, outer whitespace and a suffix after - or + are dropped; anything else gives no
    // version.
    std::optional<V> version;
  } cases[] = {
      {"v1.2.3", V{1, 2, 3}},       {"1.2", V{1, 2, 0}},
      {" 2 ", V{2, 0, 0}},          {"\t0.10.7\n", V{0, 10, 7}},
      {"1.2.3-beta.1", V{1, 2, 3}}, {"1.2.3+build.7", V{1, 2, 3}},
      {"1.2.3.4", std::nullopt},    {"1.x", std::nullopt},
      {"V1.2.3", std::nullopt},     {"1..2", std::nullopt},
      {"1.2.", std::nullopt},       {"vv1.2", std::nullopt},
      {"-1.2", std::nullopt},       {"", std::nullopt},
      {"   ", std::nullopt},        {"99999999999999999999.0", std::nullopt},  // beyond 64 bits
  };
  for (const auto& c : cases) EXPECT_EQ(parseVersion(c.text), c.version) << "'" << c.text << "'";
}

// A suffix takes no part in the comparison, so 1.2.3 is not newer than 1.2.3-beta. If either side
// cannot be read the answer is false, so a bad version does not lead to a notice.
TEST(Version, IsNewer) {
  const struct {
    const char* candidate;
    const char* current;
    bool newer;
  } cases[] = {
      {"1.10.0", "1.9.9", true},  // numeric, not textual
      {"1.2.3", "1.2.3-beta", false}, {"2.0", "1.9.9", true},     {"1.2.3", "1.2.4", false},
      {"v0.3.0", "0.2.0", true},      {"0.2.0", "0.2.0", false},  {"", "0.2.0", false},
      {"0.3.0", "", false},           {"banana", "0.2.0", false}, {"0.3.0", "banana", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isNewerVersion(c.candidate, c.current), c.newer) << c.candidate << " / " << c.current;
  }
}

TEST(Version, AppVersionIsTheBuildsAndNothingInstalls) {
  EXPECT_EQ(getAppVersion(), std::optional<std::string>(build::kVersion));
  EXPECT_FALSE(installPendingUpdate());
}

// The update host, answered by the test: records each request and replies when told to.
class UpdateCheckTest : public ::testing::Test {
 protected:
  // Returned by value, so each test can alter its own copy. The defaults lead to a request, and
  // 0.2.0 is the version the replies are measured against.
  UpdateCheckOptions options() {
    return {.updateHost = "https://updates.test",
            .appVersion = "0.2.0",
            .shellPresent = true,
            .mac = false,
            .fetch =
                [this](const std::string& url, Completion<LatestVersionReply> done) {
                  // Stores the completion without calling it, so a check stays open until the test
                  // answers.
                  urls.push_back(url);
                  pending.push_back(std::move(done));
                },
            .timers = &time};
  }

  // Starts a check and records what it completes with.
  void check(const UpdateCheckOptions& o) {
    checkForUpdate(o, [this](Result<std::optional<UpdateNotice>> r) {
      ASSERT_TRUE(r.ok());
      results.push_back(r.value());
    });
  }

  void reply(int status, const std::string& body) {
    // The request must be the only one open; an answer to a leftover one would be credited to the
    // wrong case.
    ASSERT_EQ(pending.size(), 1u);
    // Taken out of the list before it is called, so the list is already empty if the completion
    // leads to another request.
    auto done = std::move(pending.front());
    pending.clear();
    done(LatestVersionReply{status, body});
  }

  // Inside this namespace, testing means the panel's own, which is why the GoogleTest base class
  // is written with a leading ::.
  testing::ManualTime time;
  std::vector<std::string> urls;
  std::vector<Completion<LatestVersionReply>> pending;
  std::vector<std::optional<UpdateNotice>> results;
};

TEST_F(UpdateCheckTest, NewerLinuxVersionGivesReinstallNoticeShownAsPublished) {
  check(options());
  ASSERT_EQ(urls, std::vector<std::string>{"https://updates.test/version/latest"});
  // The mac version is far newer, so reading the wrong object would show up as 9.9.9. The notice
  // keeps the leading v although the comparison ignores it.
  reply(200, R"({"macos":{"version":"9.9.9"},"linux":{"version":"v0.3.0","notes":"x"}})");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], (UpdateNotice{"v0.3.0", false}));
}

TEST_F(UpdateCheckTest, MacReadsTheMacObject) {
  auto o = options();
  o.mac = true;
  o.updateHost = "https://updates.test/";  // a stray slash does not double up
  check(o);
  EXPECT_EQ(urls, std::vector<std::string>{"https://updates.test/version/latest"});
  // The linux version is older than the current one, so reading the wrong object would give no
  // notice at all.
  reply(200, R"({"macos":{"version":"0.2.1"},"linux":{"version":"0.1.0"}})");
  EXPECT_EQ(results, (std::vector<std::optional<UpdateNotice>>{UpdateNotice{"0.2.1", false}}));
}

TEST_F(UpdateCheckTest, EveryFailureIsNoNotice) {
  // The error and redirect bodies offer 9.0.0, which would give a notice if the status were
  // ignored.
  const struct {
    const char* name;
    int status;
    const char* body;
  } cases[] = {
      {"same version", 200, R"({"linux":{"version":"0.2.0"}})"},
      {"older version", 200, R"({"linux":{"version":"0.1.9"}})"},
      {"no linux object", 200, R"({"macos":{"version":"9.0.0"}})"},
      {"null version", 200, R"({"linux":{"version":null}})"},
      {"version not text", 200, R"({"linux":{"version":3}})"},
      {"unparsable version", 200, R"({"linux":{"version":"next"}})"},
      {"body not JSON", 200, "<html>"},
      {"body null", 200, "null"},
      {"error status", 503, R"({"linux":{"version":"9.0.0"}})"},
      {"redirect status", 302, R"({"linux":{"version":"9.0.0"}})"},
  };
  for (const auto& c : cases) {
    results.clear();
    check(options());
    reply(c.status, c.body);
    // Compares the whole list, so a check that completed twice fails as well.
    EXPECT_EQ(results, (std::vector<std::optional<UpdateNotice>>{std::nullopt})) << c.name;
  }

  results.clear();
  check(options());
  // A transport failure has no status or body, so the completion is called directly instead of
  // through reply().
  auto done = std::move(pending.front());
  pending.clear();
  done(fail("connection refused"));
  EXPECT_EQ(results, (std::vector<std::optional<UpdateNotice>>{std::nullopt}));
}

TEST_F(UpdateCheckTest, NoRequestOutsideTheShellOrWithoutAVersionAndTheAnswerComesLater) {
  auto outside = options();
  outside.shellPresent = false;
  auto noVersion = options();
  noVersion.appVersion = "";
  // Each options object has one reason not to ask, so each condition is shown to be enough by
  // itself.
  for (const auto& o : {outside, noVersion}) {
    results.clear();
    check(o);
    EXPECT_TRUE(results.empty()) << "completed inside the call";
    time.runDue();
    EXPECT_EQ(results, (std::vector<std::optional<UpdateNotice>>{std::nullopt}));
  }
  // Covers both rounds, since urls is not cleared between them.
  EXPECT_TRUE(urls.empty());
}

}  // namespace
}  // namespace kestrel::panel
