// kestrel-radio: the overlay process.
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "common/diagnostics.h"
#include "common/redaction.h"
#include "shell/main/shell_application.h"

namespace {

constexpr const char* kFailure = "error while running the Kestrel radio overlay: %s\n";

// Qt's own messages may quote the radio socket's URL, which carries the device token.
// A fatal one ends the program the way every start-up failure does: one line, status 1,
// rather than an abort.
void redactingMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
  const std::string text = kestrel::redactSecrets(message.toStdString());
  if (type == QtFatalMsg) {
    std::fprintf(stderr, kFailure, text.c_str());
    std::fflush(stderr);
    std::_Exit(1);
  }
  kestrel::diag("qt", text);
}

}  // namespace

int main() {
  qInstallMessageHandler(redactingMessageHandler);
  try {
    return kestrel::shell::run_application();
  } catch (const std::exception& e) {
    std::fprintf(stderr, kFailure, e.what());
    return 1;
  }
}
