// Log redaction on any line: it never crashes, whatever the length; every "token=" left in the
// output is followed by the redaction mark; and redacting again changes nothing.
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/redaction.h"

namespace {

bool tokenValueLeft(std::string_view text) {
  constexpr std::string_view kName = "token=";
  for (size_t at = 0; at + kName.size() <= text.size(); ++at) {
    bool match = true;
    for (size_t i = 0; i < kName.size() && match; ++i) {
      match = std::tolower(static_cast<unsigned char>(text[at + i])) == kName[i];
    }
    if (match && text.substr(at + kName.size(), 10) != "<redacted>") return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const std::string safe = kestrel::redactSecrets(line);
  if (tokenValueLeft(safe)) __builtin_trap();
  if (kestrel::redactSecrets(safe) != safe) __builtin_trap();
  return 0;
}
