#include "shell/platform/wayland/layer_surface_backend.h"

#include <QtGlobal>

#include "shell/platform/keyboard_focus.h"
#include "shell/platform/wayland/layer_facilities.h"
#include "shell/platform/wayland/layer_overlay.h"
#include "shell/platform/wayland/layer_shell_window.h"
#include "shell/window/qt_shell_window.h"

namespace kestrel::shell {
namespace {

class LayerSurfaceFacilities : public OverlayFacilities {
 public:
  // A layer surface is set up by its role alone.
  Result<void> applyNativeSetup(std::uintptr_t) override { return {}; }

  // Everything waits for the surface's role, which needs the native window.
  void dress(OverlayParts parts) override { parts_ = std::move(parts); }

  Result<void> attach() override {
    OverlayWidget& overlay = *parts_.overlay;
    // Qt's surface has no role without ours: it would never show.
    layer_ = LayerOverlay::attach(*overlay.windowHandle());
    if (!layer_) return fail("the overlay could not become a layer surface");
    // Its input region and keyboard interactivity are the input shape and the keyboard focus.
    inputShape_ = make_layer_input_shape(*layer_);
    keyboardFocus_ = make_layer_keyboard_focus(*layer_);
    overlay.setKeyboardFocus(keyboardFocus_.get());
    // Its position is the layer surface's, moved by placement and the drag.
    parts_.windows->add(std::make_shared<LayerShellWindow>(
        std::make_shared<QtShellWindow>(kOverlayLabel, &overlay), *layer_));
    layer_->onMoved = parts_.onMoved;
    layer_->onFrameWanted = [&overlay] { overlay.update(); };
    dragger_.setOverlay(layer_.get());
    return {};
  }

  // The surface follows the radio's drag itself.
  panel::WindowDragger& dragger() override { return dragger_; }
  InputShape* inputShape() override { return inputShape_.get(); }
  // A Wayland compositor always blends the overlay: there is no outline to cut.
  void outlineChanged() override {}

 private:
  OverlayParts parts_;
  LayerDragger dragger_;
  std::unique_ptr<LayerOverlay> layer_;
  std::unique_ptr<InputShape> inputShape_;
  std::unique_ptr<KeyboardFocus> keyboardFocus_;
};

class LayerSurfaceBackend : public OverlayBackend {
 public:
  Result<const char*> prepareToolkit() override {
    // Qt then gives the overlay, which bypasses the window manager, a surface without a shell
    // role of its own: the layer surface's role is ours to give.
    qputenv("QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT", "1");
    return "wayland";
  }
  // A layer surface means a Wayland desktop: its XWayland hears only X11 windows.
  bool x11HearsEveryWindow() const override { return false; }
  std::unique_ptr<OverlayFacilities> makeFacilities() override {
    return std::make_unique<LayerSurfaceFacilities>();
  }
};

}  // namespace

std::unique_ptr<OverlayBackend> make_layer_surface_backend() {
  return std::make_unique<LayerSurfaceBackend>();
}

}  // namespace kestrel::shell
