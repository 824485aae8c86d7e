/*
 * Supplies the overlay's window handling on X11: the backend checks that a window system can be
 * reached, names Qt's xcb platform plugin and builds the facilities. These create the input shape
 * and keyboard focus at construction, but the dragger, outline shape and stack guard only in
 * dress(), which brings the overlay widget they need. So dress() has to run before dragger() or
 * outlineChanged(), which dereference what it creates.
 */
#include "shell/platform/x11/x11_window_backend.h"

#include "panel/platform/qt/qt_window_dragger.h"
#include "shell/platform/keyboard_focus.h"
#include "shell/platform/overlay_window_setup.h"
#include "shell/platform/window_system.h"
#include "shell/platform/x11/x11_compositing_watch.h"
#include "shell/window/overlay_shape.h"
#include "shell/window/qt_shell_window.h"

namespace kestrel::shell {
namespace {

class X11WindowFacilities : public OverlayFacilities {
 public:
  explicit X11WindowFacilities(bool waylandSession)
      : inputShape_(make_input_shape(waylandSession)),
        keyboardFocus_(make_keyboard_focus(waylandSession)) {}

  Result<void> applyNativeSetup(std::uintptr_t nativeWindow) override {
    return apply_native_window_setup(nativeWindow);
  }

  void dress(OverlayParts parts) override {
    OverlayWidget& overlay = *parts.overlay;
    // The window moves itself: no window manager handles it.
    dragger_ = std::make_unique<panel::QtWindowDragger>(&overlay);
    parts.windows->add(std::make_shared<QtShellWindow>(kOverlayLabel, &overlay));
    // The overlay gets a borrowed pointer, null when Qt had no X11 display at construction.
    overlay.setKeyboardFocus(keyboardFocus_.get());
    // Without a compositing manager the transparent surround would show black: the window is
    // cut to the radio's outline then.
    compositing_ = make_x11_compositing_watch();
    shape_ = std::make_unique<OverlayShape>(overlay, *compositing_, std::move(parts.radioOutline));
    // Some window managers stack a window mapped or focused later above the overlay.
    stackGuard_ = keep_overlay_on_top(
        [&overlay]() -> std::uintptr_t { return overlay.isVisible() ? overlay.winId() : 0; });
  }

  Result<void> attach() override { return {}; }

  panel::WindowDragger& dragger() override { return *dragger_; }
  InputShape* inputShape() override { return inputShape_.get(); }
  void outlineChanged() override { shape_->refresh(); }

 private:
  std::unique_ptr<InputShape> inputShape_;
  std::unique_ptr<KeyboardFocus> keyboardFocus_;
  std::unique_ptr<panel::QtWindowDragger> dragger_;
  // Declared before shape_, which is given a reference to it: members are destroyed in reverse
  // order, so the shape goes first.
  std::unique_ptr<CompositingWatch> compositing_;
  std::unique_ptr<OverlayShape> shape_;
  // Its callback holds a reference to the overlay, so the widget must outlive it; a hidden overlay
  // yields 0, which the guard takes as nothing to restack.
  std::unique_ptr<OverlayStackGuard> stackGuard_;
};

class X11WindowBackend : public OverlayBackend {
 public:
  explicit X11WindowBackend(bool waylandSession) : waylandSession_(waylandSession) {}

  Result<const char*> prepareToolkit() override {
    if (auto reachable = check_window_system(); !reachable) return fail(reachable.error());
    return "xcb";
  }
  // In a Wayland session X11 means XWayland, which does not see input meant for native Wayland
  // windows.
  bool x11HearsEveryWindow() const override { return !waylandSession_; }
  std::unique_ptr<OverlayFacilities> makeFacilities() override {
    return std::make_unique<X11WindowFacilities>(waylandSession_);
  }

 private:
  const bool waylandSession_;
};

}  // namespace

std::unique_ptr<OverlayBackend> make_x11_window_backend(bool waylandSession) {
  return std::make_unique<X11WindowBackend>(waylandSession);
}

}  // namespace kestrel::shell
