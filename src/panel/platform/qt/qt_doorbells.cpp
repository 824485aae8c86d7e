#include "panel/platform/qt/qt_doorbells.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cstdint>

namespace kestrel::panel {
namespace {

class EventFdDoorbell : public Doorbell {
 public:
  explicit EventFdDoorbell(std::function<void()> onRing)
      : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), onRing_(std::move(onRing)) {
    if (fd_ < 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
      uint64_t count = 0;
      // Every ring since the last answer is read at once: one answer for all of them.
      if (read(fd_, &count, sizeof count) == sizeof count && onRing_) onRing_();
    });
  }
  ~EventFdDoorbell() override {
    notifier_.reset();
    if (fd_ >= 0) close(fd_);
  }
  EventFdDoorbell(const EventFdDoorbell&) = delete;
  EventFdDoorbell& operator=(const EventFdDoorbell&) = delete;

  void ring() override {
    if (fd_ < 0) return;
    const uint64_t one = 1;
    // Only a full counter (2^64 - 2 unanswered rings) could refuse: nothing to do then.
    (void)!write(fd_, &one, sizeof one);
  }

 private:
  int fd_;
  std::function<void()> onRing_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace

std::unique_ptr<Doorbell> QtDoorbells::create(std::function<void()> onRing) {
  return std::make_unique<EventFdDoorbell>(std::move(onRing));
}

}  // namespace kestrel::panel
