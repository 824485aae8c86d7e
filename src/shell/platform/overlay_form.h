// Which form the overlay window takes, chosen once at start from what the session offers:
// an X11 window (on an X server, or XWayland inside a Wayland session) or a native Wayland
// layer surface in the compositor's overlay layer.
#pragma once

#include <string>

namespace kestrel::shell {

enum class OverlayForm {
  // Override-redirect X11 window with an input shape: X11 desktops, and Wayland compositors
  // without the layer shell (GNOME), where XWayland's hit test honours the shape.
  X11Window,
  // zwlr_layer_shell_v1 surface: stays above full-screen windows, and its input region lets
  // clicks beside the radio reach native Wayland windows (KDE Plasma, sway, other wlroots).
  WaylandLayer,
};

// What start-up learns about the session before the UI toolkit starts.
struct SessionFacts {
  bool waylandDisplayNamed = false;   // WAYLAND_DISPLAY names a compositor
  bool compositorReached = false;     // a connection to it was made
  bool layerShellOffered = false;     // its registry lists zwlr_layer_shell_v1
  bool toolkitSpeaksWayland = false;  // the UI toolkit's Wayland platform is installed
};

struct OverlayChoice {
  OverlayForm form = OverlayForm::X11Window;
  // One line for the start-up log on why this form was taken.
  std::string why;
};

OverlayChoice choose_overlay_form(const SessionFacts& facts);

}  // namespace kestrel::shell
