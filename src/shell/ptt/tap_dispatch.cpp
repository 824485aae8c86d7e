#include "shell/ptt/tap_dispatch.h"

#include "common/diagnostics.h"

namespace kestrel::shell {
namespace {

// Only buttons 4 and 5 (zero-based 3 and 4) can be bound; the others never key the radio.
bool sideButtonCode(int64_t button, uint32_t& code) {
  if (button == 3) code = 1;
  if (button == 4) code = 2;
  return button == 3 || button == 4;
}

void rightShiftEdge(PttState& state, uint64_t flags) {
  if ((flags & kRightShiftFlag) == 0) {
    state.rshift_down.store(false);
    return;
  }
  if (state.capture_mode.load()) return;
  // Other modifiers changing while Right Shift stays down report the bit again: only the
  // first report toggles.
  if (!state.rshift_down.exchange(true)) post_message(state, {PttMessageType::Toggle});
}

TapVerdict reinstallAfter(PttState& state, const char* line) {
  diag("ptt", line);
  // The release of a held key may never be seen by the next tap.
  release_if_held(state);
  return TapVerdict::Reinstall;
}

}  // namespace

TapVerdict dispatch_tap_event(PttState& state, const TapEvent& event) {
  uint32_t code = 0;
  switch (event.type) {
    case TapEventType::KeyDown:
      input_down(state, BindingKind::Key, static_cast<uint32_t>(event.keycode));
      break;
    case TapEventType::KeyUp:
      input_up(state, BindingKind::Key, static_cast<uint32_t>(event.keycode));
      break;
    case TapEventType::OtherMouseDown:
      if (sideButtonCode(event.button, code)) input_down(state, BindingKind::Mouse, code);
      break;
    case TapEventType::OtherMouseUp:
      if (sideButtonCode(event.button, code)) input_up(state, BindingKind::Mouse, code);
      break;
    case TapEventType::FlagsChanged:
      rightShiftEdge(state, event.flags);
      break;
    case TapEventType::DisabledByTimeout:
      return reinstallAfter(
          state, "event tap was disabled by the OS (TapDisabledByTimeout); reinstalling");
    case TapEventType::DisabledByUserInput:
      return reinstallAfter(
          state, "event tap was disabled by the OS (TapDisabledByUserInput); reinstalling");
    case TapEventType::ConnectionLost:
      return reinstallAfter(
          state, "event tap was disabled (the display connection was lost); reinstalling");
    case TapEventType::Other:
      break;
  }
  return TapVerdict::Continue;
}

}  // namespace kestrel::shell
