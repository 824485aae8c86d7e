// What the tap and the PTT commands hand to the "ptt-emit" thread: a fixed-size record,
// so that posting one never allocates.
#pragma once

#include <cstdint>

#include "shell/ptt/binding.h"

namespace kestrel::shell {

enum class PttMessageType : uint32_t { Press = 0, Release = 1, Capture = 2, Toggle = 3 };

struct PttMessage {
  PttMessageType type = PttMessageType::Press;
  BindingKind kind = BindingKind::Key;  // not used by Toggle
  uint32_t code = 0;                    // not used by Toggle

  bool operator==(const PttMessage&) const = default;
};

}  // namespace kestrel::shell
