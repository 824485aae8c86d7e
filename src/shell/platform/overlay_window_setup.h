// The platform's own window setup for the overlay: float above full-screen applications,
// stay on every workspace, stay out of the taskbar and pager. One implementation per OS.
#pragma once

#include <cstdint>

#include "common/result.h"

namespace kestrel::shell {

// `nativeWindow` is the platform handle of ShellWindow::nativeHandle(). Must run on the
// main thread. Running it again sets the same values again.
Result<void> apply_native_window_setup(std::uintptr_t nativeWindow);

}  // namespace kestrel::shell
