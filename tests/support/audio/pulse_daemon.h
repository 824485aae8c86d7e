// A private sound server for tests: its own PulseAudio daemon in a temporary runtime
// directory, with a null sink and a null source, reachable only through its own socket.
// Several people run tests on one machine at once, so it never touches a shared daemon; it
// is killed and its directory removed when the fixture goes. `makeDefault()` points this
// process's libpulse clients (PULSE_SERVER) at it.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kestrel::testing {

class PulseDaemon {
 public:
  static constexpr const char* kSink = "kestrel_test_out";
  static constexpr const char* kSource = "kestrel_test_mic";

  PulseDaemon() {
    char dir[] = "/tmp/kestrel-pulse-XXXXXX";
    if (!mkdtemp(dir)) {
      error_ = "no temporary directory";
      return;
    }
    dir_ = dir;
    socket_ = dir_ + "/native";
    start();
    if (!error_.empty()) return;
    sinkModule_ = loadModule(std::string("module-null-sink sink_name=") + kSink);
    sourceModule_ = loadModule(std::string("module-null-source source_name=") + kSource);
    if (sinkModule_ < 0 || sourceModule_ < 0) error_ = "the null sink or source did not load";
  }
  ~PulseDaemon() {
    if (pid_ > 0) {
      kill(pid_, SIGCONT);
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    if (!dir_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(dir_, ignored);
    }
  }
  PulseDaemon(const PulseDaemon&) = delete;
  PulseDaemon& operator=(const PulseDaemon&) = delete;

  // Empty when the daemon runs with its sink and source.
  const std::string& error() const { return error_; }
  std::string server() const { return "unix:" + socket_; }
  void makeDefault() const { setenv("PULSE_SERVER", server().c_str(), 1); }

  // The sink's module goes (its device with it) and comes back under the same name.
  void removeSink() { unload(sinkModule_); }
  void addSink() { sinkModule_ = loadModule(std::string("module-null-sink sink_name=") + kSink); }
  void removeSource() { unload(sourceModule_); }
  void addSource() {
    sourceModule_ = loadModule(std::string("module-null-source source_name=") + kSource);
  }

  // The daemon hangs (SIGSTOP) without going away, and carries on (SIGCONT).
  void pause() const { kill(pid_, SIGSTOP); }
  void resume() const { kill(pid_, SIGCONT); }

  // `pactl` against this daemon; its standard output.
  std::string pactl(const std::string& args) const {
    const std::string command = "pactl -s '" + server() + "' " + args + " 2>/dev/null";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[512];
      size_t n;
      while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
      pclose(pipe);
    }
    return out;
  }

 private:
  void start() {
    const std::string socketArg =
        "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1";
    std::vector<std::string> args = {"pulseaudio",
                                     "--daemonize=no",
                                     "--exit-idle-time=-1",
                                     "-n",
                                     "--use-pid-file=no",
                                     "--realtime=no",
                                     "--high-priority=no",
                                     "--log-level=error",
                                     "--log-target=stderr",
                                     "-L",
                                     socketArg};
    // Its own runtime, state and home, and no bus or display to reach out to.
    std::vector<std::string> env = {
        "XDG_RUNTIME_DIR=" + dir_,
        "PULSE_RUNTIME_PATH=" + dir_,
        "PULSE_STATE_PATH=" + dir_,
        "HOME=" + dir_,
        "PATH=/usr/bin:/bin",
        "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/kestrel-test-bus"};
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawnp(&pid_, "pulseaudio", nullptr, nullptr, argv.data(), envp.data()) != 0) {
      pid_ = -1;
      error_ = "pulseaudio could not be started";
      return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pactl("info").find("Server Name") == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline || waitpid(pid_, nullptr, WNOHANG) != 0) {
        error_ = "pulseaudio did not answer";
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  int loadModule(const std::string& args) const {
    const std::string out = pactl("load-module " + args);
    return out.empty() ? -1 : std::atoi(out.c_str());
  }
  void unload(int& module) {
    if (module >= 0) pactl("unload-module " + std::to_string(module));
    module = -1;
  }

  std::string dir_;
  std::string socket_;
  std::string error_;
  pid_t pid_ = -1;
  int sinkModule_ = -1;
  int sourceModule_ = -1;
};

}  // namespace kestrel::testing
