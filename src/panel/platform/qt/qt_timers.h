// Timers on the Qt event loop of the thread that owns this object.
#pragma once

#include <QObject>
#include <map>
#include <memory>

#include "panel/platform/timers.h"

class QTimer;

namespace kestrel::panel {

class QtTimers : public Timers {
 public:
  QtTimers();
  ~QtTimers() override;

  TimerId setTimeout(double delayMs, std::function<void()> callback) override;
  TimerId setInterval(double intervalMs, std::function<void()> callback) override;
  void clear(TimerId id) override;

 private:
  TimerId add(double ms, bool repeating, std::function<void()> callback);

  std::unique_ptr<QObject> owner_;
  std::map<TimerId, QTimer*> timers_;
  TimerId nextId_ = 1;
};

}  // namespace kestrel::panel
