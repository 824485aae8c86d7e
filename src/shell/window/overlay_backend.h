// The overlay's form as one object: an X11 window, a Wayland layer surface (a macOS window
// later). Start-up chooses the form once and from then on asks it for whatever differs between
// forms, never which form it is. A facility a form does not have is a stand-in that does
// nothing.
#pragma once

#include <QPainterPath>
#include <cstdint>
#include <functional>
#include <memory>

#include "common/result.h"
#include "seam/window_dragger.h"
#include "shell/core/window_registry.h"
#include "shell/platform/input_shape.h"
#include "shell/window/overlay_widget.h"

namespace kestrel::shell {

// What a form's facilities act on, all of which outlive them.
struct OverlayParts {
  OverlayWidget* overlay = nullptr;
  // Where the overlay's ShellWindow is registered, by kOverlayLabel.
  WindowRegistry* windows = nullptr;
  // The radio's outline in the overlay's coordinates.
  std::function<QPainterPath()> radioOutline;
  // Where the form reports a move it makes itself, beside the widget's own move events.
  std::function<void()> onMoved;
};

// The overlay window's facilities in one form, made once the toolkit runs. In start-up order:
// dress() once the overlay widget exists, attach() once its native window does.
class OverlayFacilities {
 public:
  virtual ~OverlayFacilities() = default;

  // The form's own setup of the overlay's native window: above full-screen windows, on every
  // workspace, out of the taskbar. Main thread.
  virtual Result<void> applyNativeSetup(std::uintptr_t nativeWindow) = 0;

  // Before the native window exists: what the form can give the window already (its
  // registration, keyboard focus, outline cut, stacking).
  virtual void dress(OverlayParts parts) = 0;
  // Once the native window exists: the rest. Fails when the window cannot take the form.
  virtual Result<void> attach() = 0;

  // How the overlay follows the radio's drag. After dress().
  virtual panel::WindowDragger& dragger() = 0;
  // The window system's own hit test for the overlay, after attach(); none where the window
  // system has no input shapes, where the cursor is polled instead.
  virtual InputShape* inputShape() = 0;
  // The radio's outline changed: the form's outline cut follows it.
  virtual void outlineChanged() = 0;
};

// One overlay form, chosen once before the toolkit starts.
class OverlayBackend {
 public:
  virtual ~OverlayBackend() = default;

  // Before the toolkit starts: the toolkit platform that speaks this form's window system
  // ("xcb", "wayland"), with what it needs set; fails when that window system is unreachable.
  virtual Result<const char*> prepareToolkit() = 0;
  // Where push-to-talk is heard: true when the X server's input reaches us whichever window
  // has the focus (an X11 session); false on a Wayland desktop, whose XWayland hears only
  // what goes to X11 windows.
  virtual bool x11HearsEveryWindow() const = 0;
  // The overlay window's facilities in this form. Once the toolkit's application exists.
  virtual std::unique_ptr<OverlayFacilities> makeFacilities() = 0;
};

}  // namespace kestrel::shell
