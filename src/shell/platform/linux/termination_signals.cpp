/*
 * Turns SIGTERM, SIGINT and SIGHUP into callback runs from Qt's event loop, free of a signal
 * handler's limits. The handler writes one byte to a pipe, and a notifier on the read end runs the
 * callback. The write end sits in one process-wide variable, so a second watch would take over
 * from the first.
 */
#include "shell/platform/termination_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <csignal>
#include <cstring>

#include "common/diagnostics.h"

namespace kestrel::shell {
namespace {

constexpr std::array kSignals = {SIGTERM, SIGINT, SIGHUP};

// The write end of the pipe the handler signals through; -1 when nobody watches.
volatile sig_atomic_t g_wakeFd = -1;

// Only async-signal-safe calls here: one write, errno kept for the interrupted code.
void onSignal(int) {
  const int saved = errno;
  const int fd = g_wakeFd;
  if (fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(fd, &byte, 1);
  }
  errno = saved;
}

class PipeTerminationWatch : public TerminationWatch {
 public:
  PipeTerminationWatch(int readFd, int writeFd, std::function<void()> onRequest)
      : readFd_(readFd), writeFd_(writeFd), notifier_(readFd, QSocketNotifier::Read) {
    // Two signals before the loop wakes leave two bytes and give two calls; a failed read returns
    // -1 and gives none.
    QObject::connect(&notifier_, &QSocketNotifier::activated, [this, onRequest] {
      char bytes[16];
      const ssize_t n = ::read(readFd_, bytes, sizeof bytes);
      for (ssize_t i = 0; i < n; ++i) {
        if (onRequest) onRequest();
      }
    });
    // Set before the handlers go in, so the first signal already finds the pipe.
    g_wakeFd = writeFd_;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals) ::sigaction(signal, &action, &previous_[index(signal)]);
  }

  ~PipeTerminationWatch() override {
    // Old handlers return before the descriptors close, or a late signal could write to a reused
    // descriptor number.
    for (const int signal : kSignals) ::sigaction(signal, &previous_[index(signal)], nullptr);
    g_wakeFd = -1;
    ::close(readFd_);
    ::close(writeFd_);
  }

 private:
  static size_t index(int signal) {
    for (size_t i = 0; i < kSignals.size(); ++i) {
      if (kSignals[i] == signal) return i;
    }
    return 0;
  }

  int readFd_;
  int writeFd_;
  QSocketNotifier notifier_;
  std::array<struct sigaction, kSignals.size()> previous_{};
};

}  // namespace

std::unique_ptr<TerminationWatch> watch_termination_signals(std::function<void()> onRequest) {
  int fds[2];
  // Non-blocking, so a full pipe cannot hang the handler.
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    diag("setup", "cannot watch for termination signals", std::strerror(errno));
    return std::make_unique<TerminationWatch>();
  }
  return std::make_unique<PipeTerminationWatch>(fds[0], fds[1], std::move(onRequest));
}

}  // namespace kestrel::shell
