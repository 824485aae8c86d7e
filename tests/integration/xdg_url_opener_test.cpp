// "open_external" starting a real process: a stand-in xdg-open found on PATH records its
// arguments, its session and its environment, so the test sees exactly what the desktop's
// opener would receive.
#include "shell/platform/linux/xdg_url_opener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "shell/main/app_commands.h"

namespace kestrel::shell {
namespace {

namespace fs = std::filesystem;

class XdgOpenOnPath : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kestrel-xdg-open-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    const fs::path stub = dir_ / "xdg-open";
    // Writes the argument count, each argument on its own line, its session id and two of
    // its environment variables, then renames the file into place so the test never reads
    // half of it.
    std::ofstream(stub) << "#!/bin/sh\n"
                        << "out=\"$(dirname \"$0\")/args\"\n"
                        << "{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done;"
                        << " cut -d' ' -f6 /proc/$$/stat;"
                        << " echo \"${QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT-unset}"
                        << " ${KESTREL_OPENER_PROBE-unset}\"; } > \"$out.tmp\"\n"
                        << "mv \"$out.tmp\" \"$out\"\n";
    fs::permissions(stub, fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
    ::setenv("PATH", (dir_.string() + ":" + oldPath_).c_str(), 1);
  }

  void TearDown() override {
    ::setenv("PATH", oldPath_.c_str(), 1);
    fs::remove_all(dir_);
  }

  // The stub's record, once it has written it.
  std::vector<std::string> waitForRecord() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(dir_ / "args") && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<std::string> lines;
    std::ifstream in(dir_ / "args");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  fs::path dir_;
  std::string oldPath_;
};

TEST_F(XdgOpenOnPath, TheCommandStartsTheOpenerWithTheAddressAsItsOnlyArgument) {
  // Shell syntax in the address stays text: no shell stands between us and the opener.
  const std::string url = "https://cad.example.net/radio/pair?code=AB12&x=$(touch pwned);y";
  XdgUrlOpener opener;
  CommandTable table;
  register_app_commands(table, {.opener = &opener});
  Result<Json> result = table.dispatch("open_external", Json{{"url", url}}).value();
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(result.value().is_null());

  const std::vector<std::string> record = waitForRecord();
  ASSERT_EQ(record.size(), 4u);
  EXPECT_EQ(record[0], "1");
  EXPECT_EQ(record[1], url);
  // Started in a session of its own, detached from ours.
  EXPECT_NE(record[2], std::to_string(::getsid(0)));
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists(dir_ / "pwned"));
}

TEST_F(XdgOpenOnPath, TheOpenerGetsOurEnvironmentButNotTheSettingForOurOwnQt) {
  // Set for the overlay's layer surface; a Qt browser would lose its splash windows to it.
  ::setenv("QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT", "1", 1);
  ::setenv("KESTREL_OPENER_PROBE", "kept", 1);
  XdgUrlOpener opener;
  ASSERT_TRUE(opener.open("https://cad.example.net"));
  const std::vector<std::string> record = waitForRecord();
  ::unsetenv("QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT");
  ::unsetenv("KESTREL_OPENER_PROBE");
  ASSERT_EQ(record.size(), 4u);
  EXPECT_EQ(record[3], "unset kept");
}

TEST_F(XdgOpenOnPath, AnOpenerThatCannotBeStartedGivesTheSystemsErrorText) {
  XdgUrlOpener missing({.program = "kestrel-no-such-opener"});
  Result<void> started = missing.open("https://cad.example.net");
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "No such file or directory");
}

}  // namespace
}  // namespace kestrel::shell
