#include "shell/platform/linux/xdg_url_opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace kestrel::shell {
namespace {

// Collects the opener's exit so it leaves no zombie behind. Nobody looks at the status,
// and the command that started it has long completed.
void reapLater(pid_t pid) {
  try {
    std::thread([pid] {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the finished opener stays a zombie until the process ends.
  }
}

class SpawnAttributes {
 public:
  SpawnAttributes() { ok_ = ::posix_spawnattr_init(&attr_) == 0; }
  ~SpawnAttributes() {
    if (ok_) ::posix_spawnattr_destroy(&attr_);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  // Its own session, so that the browser it starts does not share our terminal's signals,
  // and no signal blocked by the calling thread stays blocked in the child.
  int detach() {
    if (!ok_) return ENOMEM;
    sigset_t none;
    sigemptyset(&none);
    if (int e = ::posix_spawnattr_setsigmask(&attr_, &none)) return e;
    return ::posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
  }
  const posix_spawnattr_t* get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_{};
  bool ok_ = false;
};

// Our environment without what we set for our own Qt: the browser the opener starts may be a
// Qt program whose windows that bypass the window manager must keep their shell role.
std::vector<char*> openerEnvironment() {
  constexpr std::string_view kOurs = "QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT=";
  std::vector<char*> variables;
  for (char** entry = environ; entry && *entry; ++entry) {
    if (!std::string_view(*entry).starts_with(kOurs)) variables.push_back(*entry);
  }
  variables.push_back(nullptr);
  return variables;
}

}  // namespace

Result<void> XdgUrlOpener::open(const std::string& url) {
  std::string program = options_.program;
  std::string address = url;
  std::vector<char*> argv{program.data(), address.data(), nullptr};

  SpawnAttributes attributes;
  if (int e = attributes.detach()) return fail(std::strerror(e));
  pid_t pid = 0;
  std::vector<char*> environment = openerEnvironment();
  // No shell in between: the address reaches the opener as one argument, byte for byte.
  if (int e = ::posix_spawnp(&pid, program.c_str(), nullptr, attributes.get(), argv.data(),
                             environment.data())) {
    return fail(std::strerror(e));
  }
  reapLater(pid);
  return {};
}

}  // namespace kestrel::shell
