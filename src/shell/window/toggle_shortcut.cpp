#include "shell/window/toggle_shortcut.h"

#include <chrono>
#include <exception>
#include <utility>

#include "common/diagnostics.h"
#include "shell/window/placement.h"

namespace kestrel::shell {
namespace {

constexpr const char* kPoisoned = "toggle shortcut state poisoned";

// Marks the state poisoned when its holder leaves by an exception, as the lock's users
// expect: a half-done registration must not pass for a consistent one.
class PoisonOnUnwind {
 public:
  explicit PoisonOnUnwind(bool& poisoned)
      : poisoned_(poisoned), exceptions_(std::uncaught_exceptions()) {}
  ~PoisonOnUnwind() {
    if (std::uncaught_exceptions() > exceptions_) poisoned_ = true;
  }
  PoisonOnUnwind(const PoisonOnUnwind&) = delete;
  PoisonOnUnwind& operator=(const PoisonOnUnwind&) = delete;

 private:
  bool& poisoned_;
  int exceptions_;
};

}  // namespace

Result<std::optional<std::string>> ToggleShortcut::accelerator() const {
  std::lock_guard lock(mutex_);
  if (poisoned_) return fail(kPoisoned);
  if (!registration_) return std::optional<std::string>();
  return std::optional<std::string>(registration_->accelerator);
}

std::optional<Shortcut> ToggleShortcut::shortcut() const {
  std::lock_guard lock(mutex_);
  if (poisoned_ || !registration_) return std::nullopt;
  return registration_->shortcut;
}

Result<void> register_toggle_shortcut(const AppHandle& app, const std::string& accelerator) {
  auto parsed = parse_accelerator(accelerator);
  if (!parsed) {
    return fail("'" + accelerator + "' is not a valid accelerator: " + parsed.error());
  }
  if (!app.toggleShortcut || !app.shortcuts) {
    return fail("could not register '" + accelerator + "': no global-shortcut service");
  }
  ToggleShortcut& state = *app.toggleShortcut;
  // Held throughout, so that two registrations never interleave and a reader sees the old
  // registration or the final one.
  std::lock_guard lock(state.mutex_);
  if (state.poisoned_) return fail(kPoisoned);
  PoisonOnUnwind poison(state.poisoned_);

  // Swapped out and back rather than moved: GCC 12 at -O3 and GCC 14 at -O2 take the
  // moved-from optional's string for uninitialised.
  std::optional<ToggleShortcut::Registration> previous;
  previous.swap(state.registration_);
  if (previous && previous->shortcut == parsed.value()) {
    state.registration_.swap(previous);
    return {};
  }
  if (previous) (void)app.shortcuts->unregisterShortcut(previous->shortcut);

  auto registered = app.shortcuts->registerShortcut(
      parsed.value(), [app](ShortcutState pressed) { on_toggle_shortcut(app, pressed); });
  if (!registered) {
    return fail("could not register '" + accelerator + "': " + registered.error());
  }
  state.registration_ = ToggleShortcut::Registration{std::move(parsed.value()), accelerator};
  return {};
}

void on_toggle_shortcut(const AppHandle& app, ShortcutState state, PressSource source) {
  using namespace std::chrono;
  on_toggle_shortcut(app, state, source,
                     duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void on_toggle_shortcut(const AppHandle& app, ShortcutState state, PressSource source,
                        int64_t nowMs) {
  if (state == ShortcutState::Released) {
    if (app.toggleShortcut) app.toggleShortcut->press().up(source, nowMs);
    return;
  }
  if (app.toggleShortcut) {
    PressEdge& edge = app.toggleShortcut->press();
    // No path repeats a held key (the grab and the raw input drop repeats, the desktop and
    // the bus deliver whole presses), so a second press from one means its release was lost
    // (a grab broken while the key was down): it must not leave the shortcut dead.
    edge.up(source, nowMs);
    if (!edge.down(source, nowMs)) return;
  }
  if (auto toggled = toggle_overlay_visible(app); !toggled) {
    diag("window", "toggle shortcut failed", toggled.error());
  }
}

}  // namespace kestrel::shell
