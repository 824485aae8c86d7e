// kestrel-cad-sim: a development CAD server for local runs, demos and tests.
#include <QCoreApplication>
#include <QLoggingCategory>
#include <csignal>
#include <iostream>

#include "common/redaction.h"
#include "demo_voice.h"
#include "sim_options.h"
#include "sim_server.h"

namespace {

// Qt's own warnings may quote a request line; a device token must never reach the log.
void redactingMessageHandler(QtMsgType, const QMessageLogContext&, const QString& message) {
  std::cerr << "[cad-sim] qt: " << kestrel::redactSecrets(message.toStdString()) << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  qInstallMessageHandler(redactingMessageHandler);
  QCoreApplication app(argc, argv);
  std::signal(SIGPIPE, SIG_IGN);

  std::vector<std::string> args(argv + 1, argv + argc);
  const auto parsed = kestrel::cadsim::parseSimOptions(args);
  if (!parsed.options) {
    std::cerr << "kestrel-cad-sim: " << parsed.error << "\n" << kestrel::cadsim::kSimUsage;
    return 2;
  }

  // About three seconds of voice, encoded once and said again on every demo transmission.
  std::vector<kestrel::cadsim::OpusPacket> demoVoice;
  if (!parsed.options->demoCallsign.empty()) {
    constexpr int kDemoFrames = 150;
    auto packets =
        kestrel::cadsim::encodeDemoVoice(kestrel::cadsim::synthesizeDemoVoice(kDemoFrames));
    if (!packets) {
      std::cerr << "kestrel-cad-sim: cannot make the demo voice: " << packets.error() << "\n";
      return 1;
    }
    demoVoice = std::move(packets).value();
  }

  kestrel::cadsim::SimServer server(*parsed.options, std::move(demoVoice));
  const quint16 port = server.listen();
  if (port == 0) {
    std::cerr << "kestrel-cad-sim: cannot listen on 127.0.0.1:" << parsed.options->port << "\n";
    return 1;
  }
  std::cout << "listening on http://127.0.0.1:" << port << std::endl;
  // For the test hooks only; whoever started the server reads it here.
  std::cout << "admin token " << server.adminToken() << std::endl;
  return app.exec();
}
