#include "panel/platform/qt/qt_timers.h"

#include <QTimer>
#include <cmath>

namespace kestrel::panel {

QtTimers::QtTimers() : owner_(std::make_unique<QObject>()) {}

QtTimers::~QtTimers() {
  // A pending callback may own an object that clears its own timers as it goes: forget every
  // timer first, so those clears find nothing, then delete them with their owner.
  timers_.clear();
  owner_.reset();
}

TimerId QtTimers::setTimeout(double delayMs, std::function<void()> callback) {
  return add(delayMs, false, std::move(callback));
}

TimerId QtTimers::setInterval(double intervalMs, std::function<void()> callback) {
  return add(intervalMs, true, std::move(callback));
}

void QtTimers::clear(TimerId id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  it->second->stop();
  it->second->deleteLater();
  timers_.erase(it);
}

TimerId QtTimers::add(double ms, bool repeating, std::function<void()> callback) {
  const TimerId id = nextId_++;
  auto* timer = new QTimer(owner_.get());
  timer->setTimerType(Qt::PreciseTimer);
  timer->setSingleShot(!repeating);
  timer->setInterval(static_cast<int>(std::max(0.0, std::round(ms))));
  QObject::connect(timer, &QTimer::timeout, timer, [this, id, repeating, callback] {
    // A one-shot timer is forgotten before its callback runs, so the callback may set
    // new timers or clear its own id without harm.
    if (!repeating) clear(id);
    callback();
  });
  timers_[id] = timer;
  timer->start();
  return id;
}

}  // namespace kestrel::panel
