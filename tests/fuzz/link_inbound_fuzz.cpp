// The radio link's handling of whatever a server sends: text and binary messages, opens,
// errors and closes in any order. Records (see fuzz_input.h), by tag modulo 6: a text message,
// a binary message, the socket's open, its error, its close with the record's number as the
// code, or time passing (reconnections). The link must neither crash nor grow.
#include <cstdint>

#include "fuzz_input.h"
#include "panel/radio/radio_link.h"
#include "support/fakes/manual_time.h"
#include "support/fakes/scripted_web_socket.h"
#include "support/program/link_event_log.h"

using namespace kestrel::panel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  testing::ManualTime time;
  testing::ScriptedSocketFactory sockets;
  std::vector<std::string> log;
  RadioLink link("ws://127.0.0.1:1/radio/ws?token=t", testing::loggingLinkEvents(log),
                 {.socketFactory = sockets.factory(), .timers = &time, .random = [] {
                    return 0.5;
                  }});  // the same run for the same input
  link.connect();
  link.tune("460500");
  for (const auto& record : kestrel::fuzz::records(data, size)) {
    if (sockets.count() == 0) break;
    auto& socket = sockets.last();
    switch (record.tag % 6) {
      case 0:
        socket.fireText(record.text());
        break;
      case 1:
        socket.fireBinary(std::vector<uint8_t>(record.bytes.begin(), record.bytes.end()));
        break;
      case 2:
        socket.fireOpen();
        break;
      case 3:
        socket.fireError();
        break;
      case 4:
        socket.fireClose(int(record.number()));
        break;
      default:
        time.advance(record.number());
        link.connect();  // after a give-up, as an owner with a new token would
        break;
    }
    log.clear();
  }
  return 0;
}
