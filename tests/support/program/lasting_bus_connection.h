// A connection of the test process to a private bus that is kept until the process ends.
#pragma once

#include <QDBusConnection>
#include <QString>
#include <atomic>
#include <string>

namespace kestrel::testing {

// Qt 6.4's D-Bus thread can crash when the last reference to a connection goes while its
// bus is going away, as a test's private bus does at the end of every test (about one run
// in two hundred crashed, or hung). A connection made here is never released, and its name
// is new each time, so a later test never finds it.
inline QDBusConnection lastingBusConnection(const std::string& address, const char* purpose) {
  static std::atomic<int> serial{0};
  return QDBusConnection::connectToBus(QString::fromStdString(address),
                                       QStringLiteral("%1-%2").arg(purpose).arg(++serial));
}

}  // namespace kestrel::testing
