// Pairing against whatever the server answers. Records (see fuzz_input.h), by tag modulo 3:
// answer the oldest request with the record's first two bytes as the status (modulo 600) and
// the rest as the body; fail it as a network error; or let the record's number of seconds pass.
#include <cstdint>

#include "fuzz_input.h"
#include "panel/radio/pairing/pairing_session.h"
#include "support/fakes/fake_http_client.h"
#include "support/fakes/manual_time.h"
#include "support/fakes/memory_key_value_store.h"

using namespace kestrel::panel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  testing::ManualTime time;
  testing::FakeHttpClient http;
  testing::MemoryKeyValueStore store;
  PairingSession session({.origin = "http://127.0.0.1:1",
                          .fetchFn = &http,
                          .now = &time,
                          .timers = &time,
                          .storage = &store});
  bool finished = false;
  session.start([&](kestrel::Result<std::string>) { finished = true; });
  for (const auto& record : kestrel::fuzz::records(data, size)) {
    if (finished) break;
    switch (record.tag % 3) {
      case 0:
        if (http.pending.empty()) break;
        http.respond(int(record.number() % 600),
                     record.bytes.size() > 2 ? record.text().substr(2) : std::string());
        break;
      case 1:
        if (!http.pending.empty()) http.failNext("connection refused");
        break;
      default:
        time.advance(record.number() * 1000.0);
        break;
    }
  }
  session.cancel();
  time.advance(0);
  return 0;
}
