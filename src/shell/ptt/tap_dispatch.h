// The tap callback's work, as a function of one event record and the shared state: it
// reads fields, does atomic operations and posts fixed-size messages, nothing more, so it
// returns long before the OS would give up on a slow tap.
#pragma once

#include "shell/platform/tap_source.h"
#include "shell/ptt/ptt_state.h"

namespace kestrel::shell {

TapVerdict dispatch_tap_event(PttState& state, const TapEvent& event);

}  // namespace kestrel::shell
