// The "ptt-tap" thread's loop: asks for permission, builds the platform's tap, runs it,
// tears it down, and starts over 5 seconds later until a stop request. A missing
// permission, a tap that cannot be built and a tap the OS switched off all heal by
// themselves this way.
#pragma once

#include <chrono>

#include "shell/platform/tap_source.h"
#include "shell/ptt/ptt_state.h"

namespace kestrel::shell {

inline constexpr std::chrono::milliseconds kTapRetryDelay{5000};

// Returns only after a stop request (stop_event_tap).
void run_tap_loop(PttState& state, TapSource& tap, TapRetryWait& wait);

}  // namespace kestrel::shell
