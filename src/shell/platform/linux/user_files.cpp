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
  // The new name lives in the directory: until the directory is on disk too, a power cut can
  // bring back the old file, or none.
  const std::string directory = path.parent_path().empty() ? "." : path.parent_path().string();
  const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return errno_error("cannot open the directory");
  const bool synced = ::fsync(dirFd) == 0;
  Error error = errno_error("fsync of the directory failed");
  ::close(dirFd);
  if (!synced) return error;
  return {};
}

std::optional<std::string> read_small_regular_file(const std::filesystem::path& path,
                                                   size_t maxBytes) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer for ever.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::optional<std::string> text;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<uint64_t>(info.st_size) <= maxBytes) {
    // Read to the end, one byte past the limit, in case the file grew since fstat.
    std::string content(maxBytes + 1, '\0');
    size_t got = 0;
    bool failed = false;
    while (got < content.size()) {
      const ssize_t n = ::read(fd, content.data() + got, content.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failed = true;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    if (!failed && got <= maxBytes) {
      content.resize(got);
      text = std::move(content);
    }
  }
  ::close(fd);
  return text;
}

}  // namespace kestrel::shell
