// The PTT binding: one keyboard key (by its macOS virtual key code) or one of the two side
// mouse buttons. Its JSON form, its validation, and the one-word form the threads share.
#pragma once

#include <cstdint>
#include <optional>

#include "common/result.h"
#include "seam/command_channel.h"

namespace kestrel::shell {

enum class BindingKind : uint32_t { Key = 0, Mouse = 1 };

struct Binding {
  BindingKind kind = BindingKind::Key;
  uint32_t code = 0;

  bool operator==(const Binding&) const = default;
};

// Key 17, the T key.
inline constexpr Binding kDefaultBinding{BindingKind::Key, 17};

// Keys 0..127; mouse codes 1 (button 4) and 2 (button 5).
Result<void> validate_binding(const Binding& binding);

// Bits 63..32 a tag (0 none, 1 key, 2 mouse), bits 31..0 the code. Read and written as one
// word so that no reader pairs one binding's kind with another's code.
uint64_t pack_binding(const std::optional<Binding>& binding);
// Tag 0, and any tag other than 1 or 2, give none: a value that matches no input.
std::optional<Binding> unpack_binding(uint64_t word);

// {"kind":"key","code":17}; none is null.
Json binding_to_json(const std::optional<Binding>& binding);

// The reader for a `binding` argument: {"kind","code"} in either order with other members
// ignored, or [kind, code]; kind exactly "key" or "mouse"; code an integer that fits in 32
// unsigned bits. The error is the reason, for the argument decoder to wrap.
Result<Binding> binding_from_json(const Json& value);

}  // namespace kestrel::shell
