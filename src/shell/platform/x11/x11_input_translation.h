// X11 input as the PTT logic sees it: X key codes (the evdev code + 8, which both X.Org
// and XWayland use) become macOS virtual key codes by physical position, side buttons 8
// and 9 become buttons 4 and 5, and modifier keys become flag changes. Free of Xlib so
// that it runs in unit tests.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>

#include "shell/platform/tap_source.h"

namespace kestrel::shell {

// The macOS virtual key code at the physical position of X key code `xKeycode`, or
// std::nullopt for a key with no such position.
std::optional<uint32_t> mac_key_code_for_x11(uint32_t xKeycode);

// Turns one tap's raw X events into tap events. It remembers what is down, so a repeated
// press of a held key reports nothing, and it knows which modifiers are held.
class X11InputTranslator {
 public:
  std::optional<TapEvent> keyPress(uint32_t xKeycode);
  std::optional<TapEvent> keyRelease(uint32_t xKeycode);
  std::optional<TapEvent> buttonPress(uint32_t xButton);
  std::optional<TapEvent> buttonRelease(uint32_t xButton);

 private:
  std::optional<TapEvent> key(uint32_t xKeycode, bool down);
  std::optional<TapEvent> button(uint32_t xButton, bool down);

  std::bitset<256> keysDown_;
  std::bitset<32> buttonsDown_;
  uint64_t modifierFlags_ = 0;
};

}  // namespace kestrel::shell
