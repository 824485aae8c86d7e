// X11 input as the PTT logic sees it: X key codes (the evdev code + 8, which both X.Org
// and XWayland use) become macOS virtual key codes by physical position, side buttons 8
// and 9 become buttons 4 and 5, modifier keys become flag changes, and auto-repeat is one
// held key. Free of Xlib so that it runs in unit tests.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "shell/platform/tap_source.h"

namespace kestrel::shell {

// The macOS virtual key code at the physical position of X key code `xKeycode`, or
// std::nullopt for a key with no such position.
std::optional<uint32_t> mac_key_code_for_x11(uint32_t xKeycode);
// The X key code of the key at macOS key code `macKeyCode`: where two keys share a code
// (Print Screen and F13), the one printed with that name (F13).
std::optional<uint32_t> x11_key_code_for_mac(uint32_t macKeyCode);

// A key's auto-repeat, where a server reports it as a release and a press, gives both the
// same server time and sends them together: a press of the same key that follows a release
// this soon, at the same server time, continues the hold.
inline constexpr int64_t kAutoRepeatPairMs = 25;

// What one raw event turns into: nothing, one tap event, or a release held back until now
// followed by the event itself. Fixed size: the tap thread never allocates.
struct TapEvents {
  std::array<TapEvent, 2> events{};
  size_t count = 0;

  void add(const std::optional<TapEvent>& event) {
    if (event) events[count++] = *event;
  }
  const TapEvent* begin() const { return events.data(); }
  const TapEvent* end() const { return events.data() + count; }
};

// Turns one tap's raw X events into tap events. It remembers what is down, so a repeated
// press of a held key reports nothing, and it knows which modifiers are held. A key's
// release is held back for kAutoRepeatPairMs, so that auto-repeat sent as release-and-press
// never ends the hold: `serverTime` is the X server's time of the event, `nowMs` when it
// arrived (a monotonic clock).
class X11InputTranslator {
 public:
  TapEvents keyPress(uint32_t xKeycode, uint64_t serverTime, int64_t nowMs);
  TapEvents keyRelease(uint32_t xKeycode, uint64_t serverTime, int64_t nowMs);
  TapEvents buttonPress(uint32_t xButton);
  TapEvents buttonRelease(uint32_t xButton);
  // The release held back, once its pair window has passed at `nowMs`.
  TapEvents expire(int64_t nowMs);
  // How long the tap may wait for more input before it calls expire(); none when no release
  // is held back.
  std::optional<int64_t> msUntilExpiry(int64_t nowMs) const;

 private:
  struct HeldRelease {
    uint32_t xKeycode;
    uint64_t serverTime;
    int64_t arrivedMs;
  };
  // The release held back, translated now (before whatever arrived after it).
  TapEvents flush();
  std::optional<TapEvent> key(uint32_t xKeycode, bool down);
  std::optional<TapEvent> button(uint32_t xButton, bool down);

  std::bitset<256> keysDown_;
  std::bitset<32> buttonsDown_;
  uint64_t modifierFlags_ = 0;
  std::optional<HeldRelease> heldRelease_;
};

}  // namespace kestrel::shell
