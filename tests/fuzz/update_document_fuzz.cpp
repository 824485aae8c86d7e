// The update check on whatever the update host answers, and the version parser on any text.
// The input is a version text, a zero byte, and the body of "/version/latest"; the running
// version is the text before the zero.
#include <cstdint>

#include "fuzz_input.h"
#include "panel/ui/controller/update_check.h"
#include "support/fakes/manual_time.h"

using namespace kestrel::panel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto input = kestrel::fuzz::halves(data, size);
  const std::string& version = input.first;
  const std::string& body = input.second;
  const auto parsed = parseVersion(version);
  // A version is never newer than itself.
  if (parsed && isNewerVersion(version, version)) __builtin_trap();

  testing::ManualTime time;
  for (const bool mac : {false, true}) {
    UpdateCheckOptions options{
        .updateHost = "http://127.0.0.1:1",
        .appVersion = version,
        .mac = mac,
        .fetch =
            [&body](const std::string&, kestrel::Completion<LatestVersionReply> done) {
              done(LatestVersionReply{200, body});
            },
        .timers = &time,
    };
    checkForUpdate(options, [](kestrel::Result<std::optional<UpdateNotice>>) {});
    time.advance(0);
  }
  return 0;
}
