// What kind of desktop session the program runs in, as far as hearing global input goes.
#pragma once

namespace kestrel::shell {

// True when the X server the program talks to is the desktop itself (an X11 session), so
// its raw input reaches us whichever window has the focus. False in a Wayland session,
// where XWayland only sees input that goes to X11 windows.
bool x11_input_hears_every_window();

}  // namespace kestrel::shell
