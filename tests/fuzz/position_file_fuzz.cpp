// The saved window position is read back from a file anything may have written: any bytes are
// read or refused, never crash, and a position that was read survives being written and read
// again unchanged.
#include <cstdint>
#include <string_view>

#include "shell/window/position_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto position = kestrel::shell::parse_saved_position(text);
  if (!position) return 0;
  const auto again =
      kestrel::shell::parse_saved_position(kestrel::shell::format_saved_position(*position));
  if (!again || again->x != position->x || again->y != position->y) __builtin_trap();
  return 0;
}
