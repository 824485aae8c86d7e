// Stacking of a window that bypasses the window manager (override-redirect): it is put just
// above the highest window the manager manages, so above a focused full-screen game, yet
// below any other override-redirect window above that which holds no managed window, such
// as a screen locker or a menu.
// Include after every Qt header: Xlib's macros clash with Qt's names.
#pragma once

#include <X11/Xlib.h>

namespace kestrel::shell {

// The highest mapped managed window that lies above `window`; None when it is above them all.
Window highest_managed_window_above(Display* display, Window window);

// Restacks `window` directly above the highest mapped managed window when one lies above
// it; true when it did. Nothing moves when the window is already above them all.
bool stack_above_managed_windows(Display* display, Window window);

}  // namespace kestrel::shell
