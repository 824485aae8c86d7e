// The state that the event tap, the PTT commands and the quit path share: separate atomic
// values and no lock, so the tap callback never waits. Also the edge handlers that turn
// input into press, release and capture messages.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "seam/talk_mode.h"
#include "shell/ptt/binding.h"
#include "shell/ptt/press_edge.h"
#include "shell/ptt/ptt_message.h"
#include "shell/ptt/ptt_queue.h"

namespace kestrel::shell {

class TapSource;
class TapRetryWait;

// Milliseconds on the steady clock: what the press edge measures with.
int64_t steady_now_ms();

struct PttState {
  std::atomic<bool> enabled{true};
  std::atomic<bool> capture_mode{false};
  // A press of the binding was posted and its release not yet; also which paths (the tap,
  // the portal, the session bus) hold it, so that one press heard twice keys the radio once.
  PressEdge held;
  // The packed input last reported in capture mode and not yet released; 0 = nothing.
  std::atomic<uint64_t> capture_latch{0};
  std::atomic<uint64_t> binding{0};  // packed; none until the service starts
  std::atomic<bool> rshift_down{false};
  std::atomic<bool> stop_requested{false};
  // The tap while one is installed, so that a stop request can end it.
  std::atomic<TapSource*> tap_run_loop{nullptr};
  // The tap loop's pause between attempts, so that a stop request can cut it short.
  std::atomic<TapRetryWait*> tap_wait{nullptr};

  // The queue's sending end, published once by the service's start and never removed.
  std::atomic<PttQueue*> queue{nullptr};
  std::atomic<bool> started{false};
  // The monotonic clock of the press edge, in milliseconds. Set before any thread starts.
  std::function<int64_t()> now_ms = steady_now_ms;
  // Owned here so they live exactly as long as the state that points at them.
  std::unique_ptr<PttQueue> owned_queue;
  std::shared_ptr<TapSource> owned_tap;
  std::shared_ptr<TapRetryWait> owned_wait;
};

// The process's one instance. Never destroyed: "ptt-emit" and "ptt-tap" are never joined.
PttState& ptt_state();

// Creates the queue of `state` and publishes its sending end (done once, at start).
PttQueue& publish_ptt_queue(PttState& state);

// Offers a message to the queue without waiting; lost when there is no queue yet, or it is
// full or closed.
void post_message(PttState& state, const PttMessage& message);
// An input going down: a capture in capture mode, a press of the binding otherwise, and
// nothing at all while PTT is disabled.
void input_down(PttState& state, BindingKind kind, uint32_t code);
// An input coming up: ends a capture, or releases the binding. Not gated by `enabled`.
void input_up(PttState& state, BindingKind kind, uint32_t code);
// The current binding pressed and let go through another path than the tap: a desktop
// shortcut or a call on the session bus. Gated like the tap's presses, and merged with
// them, so the same press heard twice keys the radio once.
void binding_down(PttState& state, PressSource source);
void binding_up(PttState& state, PressSource source);
// Ends a held press with a release of the current binding.
void release_if_held(PttState& state);
// The radio's own window took the keyboard. A key held down in another window now comes up
// in ours, where the desktop's shortcuts (and, on a Wayland desktop, the tap) never hear it:
// in the modes whose release ends the over, the press ends here instead. A toggle's press
// waits for no release, so it is left alone.
void overlay_took_keyboard(PttState& state, TalkMode mode);

// The same on the process's instance.
void post_message(const PttMessage& message);
void input_down(BindingKind kind, uint32_t code);
void input_up(BindingKind kind, uint32_t code);
void release_if_held();

}  // namespace kestrel::shell
