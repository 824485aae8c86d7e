/*
 * Turns input from the tap and from the other paths into press, release and capture messages for
 * the queue. Bindings are compared as packed words, so kind and code are read together in one
 * atomic load. Outside capture mode the shared press edge decides whether a down or up is posted,
 * which keeps presses and releases paired across paths.
 */
#include "shell/ptt/ptt_state.h"

#include <chrono>

#include "shell/platform/tap_source.h"

namespace kestrel::shell {

int64_t steady_now_ms() {
  using namespace std::chrono;
  // The clock's starting point is arbitrary, so only differences between two readings mean
  // anything.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

PttState& ptt_state() {
  static PttState& state = *new PttState;
  return state;
}

PttQueue& publish_ptt_queue(PttState& state) {
  state.owned_queue = std::make_unique<PttQueue>();
  // The release store pairs with the acquire load in post_message: a sender that sees the pointer
  // also sees a fully built queue.
  state.queue.store(state.owned_queue.get(), std::memory_order_release);
  return *state.owned_queue;
}

void post_message(PttState& state, const PttMessage& message) {
  if (PttQueue* queue = state.queue.load(std::memory_order_acquire)) {
    (void)queue->trySend(message);
  }
}

void input_down(PttState& state, BindingKind kind, uint32_t code) {
  if (!state.enabled.load()) return;
  const uint64_t input = pack_binding(Binding{kind, code});
  if (state.capture_mode.load()) {
    // Auto-repeat of the same input swaps in the same word and reports nothing.
    if (state.capture_latch.exchange(input) != input) {
      post_message(state, {PttMessageType::Capture, kind, code});
    }
    return;
  }
  if (state.binding.load() != input) return;
  if (state.held.down(PressSource::Tap, state.now_ms())) {
    post_message(state, {PttMessageType::Press, kind, code});
  }
}

void input_up(PttState& state, BindingKind kind, uint32_t code) {
  const uint64_t input = pack_binding(Binding{kind, code});
  if (state.capture_mode.load()) {
    uint64_t expected = input;
    // Clears the latch only for the input it holds. With A down, then B down, the latch holds B,
    // so A coming up leaves it alone and B's repeats stay silent.
    state.capture_latch.compare_exchange_strong(expected, 0);
    return;
  }
  if (state.binding.load() != input) return;
  if (state.held.up(PressSource::Tap, state.now_ms())) {
    post_message(state, {PttMessageType::Release, kind, code});
  }
}

void binding_down(PttState& state, PressSource source) {
  if (!state.enabled.load() || state.capture_mode.load()) return;
  // Read once: the press names the binding in force when it went down.
  const auto binding = unpack_binding(state.binding.load());
  // Checked before the edge is touched, so a source never holds a press that has no binding to
  // name.
  if (!binding) return;
  if (state.held.down(source, state.now_ms())) {
    post_message(state, {PttMessageType::Press, binding->kind, binding->code});
  }
}

void binding_up(PttState& state, PressSource source) {
  if (state.capture_mode.load()) return;
  // The edge is updated before the binding is read, so the source's hold ends even if there is no
  // binding left to report.
  if (!state.held.up(source, state.now_ms())) return;
  if (auto binding = unpack_binding(state.binding.load())) {
    post_message(state, {PttMessageType::Release, binding->kind, binding->code});
  }
}

void release_if_held(PttState& state) {
  if (!state.held.clear()) return;
  if (auto binding = unpack_binding(state.binding.load())) {
    post_message(state, {PttMessageType::Release, binding->kind, binding->code});
  }
}

void overlay_took_keyboard(PttState& state, TalkMode mode) {
  // A release is posted only if a press is still held, so calling this while idle does nothing.
  if (mode != TalkMode::Toggle) release_if_held(state);
}

void post_message(const PttMessage& message) {
  post_message(ptt_state(), message);
}
void input_down(BindingKind kind, uint32_t code) {
  input_down(ptt_state(), kind, code);
}
void input_up(BindingKind kind, uint32_t code) {
  input_up(ptt_state(), kind, code);
}
void release_if_held() {
  release_if_held(ptt_state());
}

}  // namespace kestrel::shell
