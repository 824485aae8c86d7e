// A private session bus for tests: its own dbus-daemon, reachable only at its own socket in
// a temporary directory, killed when the fixture goes. Also a helper process started with
// that bus as its session bus (a stand-in service, a `gdbus call`).
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kestrel::testing {

// A child process, given `extraEnv` on top of this process's environment; SIGTERM'd and
// reaped when it goes.
class ChildProcess {
 public:
  ChildProcess(std::vector<std::string> argv, std::vector<std::string> extraEnv,
               posix_spawn_file_actions_t* actions = nullptr) {
    std::vector<std::string> env = std::move(extraEnv);
    for (char** e = environ; *e; ++e) {
      const std::string entry(*e);
      const std::string name = entry.substr(0, entry.find('='));
      bool overridden = false;
      for (const auto& extra : env) overridden |= extra.rfind(name + "=", 0) == 0;
      if (!overridden) env.push_back(entry);
    }
    std::vector<char*> args, envp;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawnp(&pid_, args[0], actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
  }
  ~ChildProcess() { stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

class PrivateSessionBus {
 public:
  PrivateSessionBus() {
    char dir[] = "/tmp/kestrel-bus-XXXXXX";
    if (!mkdtemp(dir)) return;
    dir_ = dir;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    // A session bus with nothing to start on demand: a test brings up each service it
    // wants itself, so none of the machine's (its real desktop portal, say) shows up.
    const std::string config = dir_ + "/bus.conf";
    if (FILE* file = fopen(config.c_str(), "w")) {
      fprintf(file,
              "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
              "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
              "<busconfig><type>session</type><listen>unix:dir=%s</listen>"
              "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
              "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
              "</busconfig>\n",
              dir_.c_str());
      fclose(file);
    }
    daemon_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--config-file=" + config, "--nofork",
                                 "--nopidfile", "--print-address=1"},
        std::vector<std::string>{}, &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    FILE* out = fdopen(pipeFds[0], "r");
    char line[512] = {};
    if (out && fgets(line, sizeof line, out)) {
      address_ = line;
      while (!address_.empty() && (address_.back() == '\n' || address_.back() == '\r')) {
        address_.pop_back();
      }
    }
    if (out) fclose(out);
  }
  ~PrivateSessionBus() {
    daemon_.reset();
    if (!dir_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(dir_, ignored);
    }
  }
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  // Empty when the daemon did not come up.
  const std::string& address() const { return address_; }
  std::string env() const { return "DBUS_SESSION_BUS_ADDRESS=" + address_; }

  // Runs `command` (a shell command line) with this bus as its session bus; its exit status
  // and standard output.
  int run(const std::string& command, std::string* output = nullptr) const {
    const std::string line = "env '" + env() + "' " + command + " 2>&1";
    FILE* pipe = popen(line.c_str(), "r");
    if (!pipe) return -1;
    std::string out;
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int status = pclose(pipe);
    if (output) *output = out;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  std::string dir_;
  std::string address_;
  std::unique_ptr<ChildProcess> daemon_;
};

}  // namespace kestrel::testing
