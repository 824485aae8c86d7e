// An Xvfb of the test's own. Global input (what a tap hears, which keys are grabbed) and
// the desktop's windows are shared by every client of a server, so tests that synthesise or
// grab input, or run a window manager, each take a server of their own; and a test can take
// the server away under a client and bring it back on the same display. The server picks a
// free display itself (-displayfd), so tests starting at once never share one.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace kestrel::testing {

class PrivateXServer {
 public:
  explicit PrivateXServer(std::string screen = "1280x1024x24") : screen_(std::move(screen)) {
    start();
  }
  ~PrivateXServer() { stop(); }
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  // ":N", or empty when no server would start.
  const std::string& name() const { return name_; }
  bool running() const { return pid_ > 0; }

  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  // The first start takes a free display; later starts take the same one again. True once
  // the server accepts connections.
  bool start() {
    if (running()) return true;
    const std::string number = spawn(name_);
    if (number.empty()) return false;
    name_ = ":" + number;
    return true;
  }

 private:
  // Starts Xvfb on `display` (empty: any free one) and returns its number once the server
  // writes it to the pipe, which it does when it takes connections; empty when it ends
  // first or takes longer than ten seconds.
  std::string spawn(const std::string& display) {
    int ready[2];
    if (pipe(ready) != 0) return {};
    std::vector<std::string> args = {"Xvfb"};
    if (!display.empty()) args.push_back(display);
    args.insert(args.end(), {"-displayfd", std::to_string(ready[1]), "-noreset", "-nolisten", "tcp",
                             "-screen", "0", screen_});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, ready[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ready[1]);
    if (spawned != 0) {
      close(ready[0]);
      pid_ = -1;
      return {};
    }
    std::string number;
    pollfd wait{ready[0], POLLIN, 0};
    char c = 0;
    while (poll(&wait, 1, 10000) == 1 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (number.empty()) stop();
    return number;
  }

  std::string screen_;
  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace kestrel::testing
