// The platform's own window setup for the overlay: float above full-screen applications,
// stay on every workspace, stay out of the taskbar and pager. One implementation per OS.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "common/result.h"

namespace kestrel::shell {

// `nativeWindow` is the platform handle of ShellWindow::nativeHandle(). Must run on the
// main thread. Running it again sets the same values again.
Result<void> apply_native_window_setup(std::uintptr_t nativeWindow);

// Keeps the overlay above other applications' windows as they are mapped and restacked
// later: some window managers put a new or focused window over a window that bypasses them.
class OverlayStackGuard {
 public:
  virtual ~OverlayStackGuard() = default;
};

// `nativeWindow` gives the overlay's handle at each change, 0 while none is shown. Create on
// the main thread with the Qt application running there; the guard acts there until it goes.
std::unique_ptr<OverlayStackGuard> keep_overlay_on_top(
    std::function<std::uintptr_t()> nativeWindow);

}  // namespace kestrel::shell
