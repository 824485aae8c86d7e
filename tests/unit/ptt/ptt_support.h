// Helpers for driving the PTT state by hand: event records and the queue read back as text.
#pragma once

#include <string>
#include <vector>

#include "shell/platform/tap_source.h"
#include "shell/ptt/ptt_emitter.h"
#include "shell/ptt/ptt_state.h"

namespace kestrel::shell::testing {

inline TapEvent keyDown(int64_t code) {
  return {.type = TapEventType::KeyDown, .keycode = code};
}
inline TapEvent keyUp(int64_t code) {
  return {.type = TapEventType::KeyUp, .keycode = code};
}
inline TapEvent buttonDown(int64_t button) {
  return {.type = TapEventType::OtherMouseDown, .button = button};
}
inline TapEvent buttonUp(int64_t button) {
  return {.type = TapEventType::OtherMouseUp, .button = button};
}
inline TapEvent flags(uint64_t bits) {
  return {.type = TapEventType::FlagsChanged, .flags = bits};
}

// "ptt://press {"kind":"key","code":17}", as the panel would receive it.
inline std::string describe(const PttMessage& message) {
  return ptt_event_name(message.type) + " " + ptt_event_payload(message).dump();
}

// Everything waiting in the state's queue, oldest first.
inline std::vector<std::string> drain(PttState& state) {
  std::vector<std::string> out;
  while (auto message = state.queue.load()->tryReceive()) out.push_back(describe(*message));
  return out;
}

// A state as the service leaves it at start, without its threads.
struct StartedState {
  StartedState() {
    publish_ptt_queue(state);
    state.binding.store(pack_binding(kDefaultBinding));
  }
  PttState state;
};

inline const std::string kPressT = R"(ptt://press {"kind":"key","code":17})";
inline const std::string kReleaseT = R"(ptt://release {"kind":"key","code":17})";

}  // namespace kestrel::shell::testing
