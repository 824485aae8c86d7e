// The shell's view of a native window, free of any UI toolkit so that the window logic
// (placement, visibility, click-through) runs against a substitute in tests.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace kestrel::shell {

// What the window system tells the shell about one of its windows.
enum class WindowEventKind { Moved, CloseRequested, FocusGained, FocusLost, Other };

struct PhysicalPosition {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

struct PhysicalSize {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

// One attached display as placement sees it: the part not covered by panels and docks, in
// physical pixels of the global desktop, how many pixels make one logical point there, and
// the window system's name for it ("DP-1"; empty when it gives none). On displays of mixed
// scales the pixel ranges of two displays can overlap: the name tells them apart.
struct Monitor {
  PhysicalPosition workAreaPosition;
  PhysicalSize workAreaSize;
  double scaleFactor = 1.0;
  std::string name;
};

// Every operation may be called from any thread; the implementation carries out what
// must happen on the UI thread there.
class ShellWindow {
 public:
  virtual ~ShellWindow() = default;

  virtual std::string label() const = 0;
  virtual Result<void> show() = 0;
  virtual Result<void> hide() = 0;
  virtual Result<bool> isVisible() const = 0;
  virtual Result<void> setAlwaysOnTop(bool onTop) = 0;
  // `applied` runs once the switch has taken effect: at once on the UI thread, later when
  // the switch was queued there from another thread, never when it failed.
  virtual Result<void> setIgnoreCursorEvents(bool ignore, std::function<void()> applied = {}) = 0;
  virtual Result<PhysicalPosition> outerPosition() const = 0;
  virtual Result<PhysicalSize> outerSize() const = 0;
  virtual Result<PhysicalSize> innerSize() const = 0;
  virtual Result<double> scaleFactor() const = 0;
  virtual Result<void> setPosition(PhysicalPosition position) = 0;
  // The same, with `position` read in the pixels of the display named `monitor` where it is
  // attached (where two displays' ranges overlap, the other could be taken), as setPosition
  // reads it otherwise.
  virtual Result<void> setPositionOn(PhysicalPosition position, const std::string& monitor) = 0;
  // The display the window is on, the primary display, and all of them in the window
  // system's order; none when the window system reports none.
  virtual Result<std::optional<Monitor>> currentMonitor() const = 0;
  virtual Result<std::optional<Monitor>> primaryMonitor() const = 0;
  virtual Result<std::vector<Monitor>> availableMonitors() const = 0;
  // The platform's handle for this window (an X11 Window id on Linux).
  virtual std::uintptr_t nativeHandle() const = 0;
};

}  // namespace kestrel::shell
