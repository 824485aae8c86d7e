// The shell's view of a native window, free of any UI toolkit so that the window logic
// (placement, visibility, click-through) runs against a substitute in tests.
#pragma once

#include <cstdint>
#include <string>

#include "common/result.h"

namespace kestrel::shell {

struct PhysicalPosition {
  int32_t x = 0;
  int32_t y = 0;
};

struct PhysicalSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

class ShellWindow {
 public:
  virtual ~ShellWindow() = default;

  virtual std::string label() const = 0;
  virtual Result<void> show() = 0;
  virtual Result<void> hide() = 0;
  virtual Result<bool> isVisible() const = 0;
  virtual Result<void> setAlwaysOnTop(bool onTop) = 0;
  virtual Result<void> setIgnoreCursorEvents(bool ignore) = 0;
  virtual Result<PhysicalPosition> outerPosition() const = 0;
  virtual Result<PhysicalSize> outerSize() const = 0;
  virtual Result<void> setPosition(PhysicalPosition position) = 0;
  // The platform's handle for this window (an X11 Window id on Linux).
  virtual std::uintptr_t nativeHandle() const = 0;
};

}  // namespace kestrel::shell
