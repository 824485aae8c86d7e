// kestrel-radio: the overlay process.
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <exception>

#include "common/diagnostics.h"
#include "common/redaction.h"
#include "shell/main/shell_application.h"

namespace {

// Qt's own messages may quote the radio socket's URL, which carries the device token.
void redactingMessageHandler(QtMsgType, const QMessageLogContext&, const QString& message) {
  kestrel::diag("qt", kestrel::redactSecrets(message.toStdString()));
}

}  // namespace

int main() {
  qInstallMessageHandler(redactingMessageHandler);
  try {
    return kestrel::shell::run_application();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error while running the Kestrel radio overlay: %s\n", e.what());
    return 1;
  }
}
