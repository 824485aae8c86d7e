// The saved window place is read back from a file anything may have written: any bytes are
// read or refused, never crash, and a position that was read survives being written and read
// again unchanged, the name of its display included.
#include <cstdint>
#include <string_view>

#include "shell/window/position_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto place = kestrel::shell::parse_saved_position(text);
  if (!place) return 0;
  const auto again =
      kestrel::shell::parse_saved_position(kestrel::shell::format_saved_position(*place));
  if (!again || !(*again == *place)) __builtin_trap();
  return 0;
}
