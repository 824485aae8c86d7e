/*
 * Drains the push-to-talk queue and sends each message out as a named event with a JSON payload.
 * The loop sleeps in the queue's receive and ends when that returns nothing.
 */
#include "shell/ptt/ptt_emitter.h"

#include "common/diagnostics.h"

namespace kestrel::shell {

std::string ptt_event_name(PttMessageType type) {
  switch (type) {
    case PttMessageType::Press:
      return "ptt://press";
    case PttMessageType::Release:
      return "ptt://release";
    case PttMessageType::Capture:
      return "ptt://capture";
    case PttMessageType::Toggle:
      return "overlay://toggle";
  }
  return "ptt://unknown";
}

Json ptt_event_payload(const PttMessage& message) {
  if (message.type == PttMessageType::Toggle) return nullptr;
  return binding_to_json(Binding{message.kind, message.code});
}

void run_ptt_emitter(PttQueue& queue, EventEmitter* events) {
  while (auto message = queue.receive()) {
    const std::string name = ptt_event_name(message->type);
    // Without an emitter each message is still taken and logged as failed, so the queue does not
    // fill up.
    Result<void> emitted = events ? events->emitEvent(name, ptt_event_payload(*message))
                                  : Result<void>(fail("no event emitter"));
    if (!emitted) diag("ptt", "emit " + name + " failed", emitted.error());
  }
}

}  // namespace kestrel::shell
