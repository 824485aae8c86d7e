// Qt event-loop helpers for integration tests: one application object per test process, and
// waiting for a condition with a deadline while the loop runs.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>

namespace kestrel::testing {

inline QCoreApplication& qtApp() {
  static int argc = 1;
  static char name[] = "kestrel-test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                              : new QCoreApplication(argc, argv);
  return *app;
}

// Runs the event loop until `condition` holds or `timeoutMs` passes; whether it held.
inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = 5000) {
  qtApp();
  const QDeadlineTimer deadline(timeoutMs);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

// Runs the event loop for `ms` (to show that something does NOT happen).
inline void runLoopFor(int ms) {
  waitFor([] { return false; }, ms);
}

}  // namespace kestrel::testing
