#include "shell/platform/user_files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kestrel::shell {
namespace {

std::optional<std::filesystem::path> home_directory() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  // No usable $HOME (a service, a stripped environment): the account database knows.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return std::nullopt;
}

Error errno_error(const char* what) {
  return fail(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

std::optional<std::filesystem::path> user_config_directory() {
  // XDG base-directory rules ignore a relative value.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
    return config;
  }
  auto home = home_directory();
  if (!home) return std::nullopt;
  return *home / ".config";
}

Result<void> replace_file_atomically(const std::filesystem::path& path, const std::string& bytes) {
  // Appended piece by piece: "literal" + temporary trips GCC 12's -Wrestrict at -O2.
  std::string name = path.filename().string();
  name.insert(0, 1, '.');
  name += ".XXXXXX";
  std::string temporary = path.parent_path() / name;
  int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return errno_error("cannot create a temporary file");
  auto discard = [&](Error error) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return error;
  };
  const char* data = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t written = ::write(fd, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return discard(errno_error("write failed"));
    data += written;
    left -= static_cast<size_t>(written);
  }
  // The content must be on disk before the name points at it, or a power cut after the
  // rename could leave an empty file under the real name.
  if (::fsync(fd) != 0) return discard(errno_error("fsync failed"));
  // mkstemp makes the file 0600; keep the mode an ordinary editor would give the file.
  (void)::fchmod(fd, 0644);
  if (::close(fd) != 0) {
    ::unlink(temporary.c_str());
    return errno_error("close failed");
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    Error error = errno_error("rename failed");
    ::unlink(temporary.c_str());
    return error;
  }
  return {};
}

}  // namespace kestrel::shell
