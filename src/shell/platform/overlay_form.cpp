#include "shell/platform/overlay_form.h"

namespace kestrel::shell {

OverlayChoice choose_overlay_form(const SessionFacts& facts) {
  if (!facts.waylandDisplayNamed)
    return {OverlayForm::X11Window, "an X11 window (no Wayland session)"};
  if (!facts.compositorReached) {
    return {OverlayForm::X11Window, "an X11 window (the Wayland compositor could not be reached)"};
  }
  if (!facts.layerShellOffered) {
    return {OverlayForm::X11Window,
            "an X11 window on XWayland (the compositor offers no layer shell)"};
  }
  // Without the toolkit's Wayland platform the window could not be a Wayland surface at all:
  // XWayland still shows the radio, only clicks beside it do not pass.
  if (!facts.toolkitSpeaksWayland) {
    return {OverlayForm::X11Window,
            "an X11 window on XWayland (Qt's Wayland platform is not installed)"};
  }
  return {OverlayForm::WaylandLayer, "a Wayland layer surface in the overlay layer"};
}

}  // namespace kestrel::shell
