// The "ptt-emit" thread's loop: turns each queued message into its shell event. JSON is
// built here, off the tap thread.
#pragma once

#include <string>

#include "seam/command_channel.h"
#include "shell/ptt/ptt_queue.h"

namespace kestrel::shell {

// "ptt://press", "ptt://release", "ptt://capture" or "overlay://toggle".
std::string ptt_event_name(PttMessageType type);
// The input as a binding; null for the toggle.
Json ptt_event_payload(const PttMessage& message);

// Emits every message of `queue` through `events` until the queue closes. A failed emit
// is logged and the next message goes on.
void run_ptt_emitter(PttQueue& queue, EventEmitter* events);

}  // namespace kestrel::shell
