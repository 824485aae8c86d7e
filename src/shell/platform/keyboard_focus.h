// The keyboard focus between the overlay and the window the user came from. The overlay
// bypasses the window manager, which therefore neither gives it the focus nor takes the focus
// back from it: the overlay does both itself.
#pragma once

#include <cstdint>
#include <memory>

namespace kestrel::shell {

class KeyboardFocus {
 public:
  virtual ~KeyboardFocus() = default;
  // Gives `window` the keyboard focus and remembers the window that held it. Does nothing
  // where the holder could not be given it back (a native Wayland window, seen from
  // XWayland), so that a click never leaves the user's application without its keyboard.
  // UI thread.
  virtual void take(std::uintptr_t window) = 0;
  // Hands the focus back to the window remembered by take() while `window` holds it, or
  // nobody does (it fell to the root as `window` was unmapped). Does nothing when the user
  // has given the focus to another window meanwhile, or that window is gone. UI thread.
  virtual void giveBack(std::uintptr_t window) = 0;
  // Whether `window` holds the keyboard focus now. UI thread.
  virtual bool holds(std::uintptr_t window) = 0;
};

// The platform's; create on the UI thread once the toolkit's application exists.
// `waylandSession`: start-up found a Wayland compositor, so an X server can only be its
// XWayland.
std::unique_ptr<KeyboardFocus> make_keyboard_focus(bool waylandSession);

}  // namespace kestrel::shell
