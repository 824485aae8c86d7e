// The overlay's ShellWindow on the Wayland form: the toolkit's window for everything but the
// position, which the layer surface keeps (margins from its anchor edges stand for it).
#pragma once

#include <QPointer>
#include <memory>

#include "seam/window_dragger.h"
#include "shell/core/shell_window.h"
#include "shell/platform/wayland/layer_overlay.h"

namespace kestrel::shell {

class LayerShellWindow : public ShellWindow {
 public:
  // `overlay` lives on the UI thread; operations from other threads are queued there.
  LayerShellWindow(std::shared_ptr<ShellWindow> window, LayerOverlay& overlay);

  std::string label() const override { return window_->label(); }
  Result<void> show() override { return window_->show(); }
  Result<void> hide() override { return window_->hide(); }
  Result<bool> isVisible() const override { return window_->isVisible(); }
  Result<void> setAlwaysOnTop(bool onTop) override { return window_->setAlwaysOnTop(onTop); }
  Result<void> setIgnoreCursorEvents(bool ignore, std::function<void()> applied = {}) override {
    return window_->setIgnoreCursorEvents(ignore, std::move(applied));
  }
  Result<PhysicalPosition> outerPosition() const override;
  Result<PhysicalSize> outerSize() const override { return window_->outerSize(); }
  Result<PhysicalSize> innerSize() const override { return window_->innerSize(); }
  Result<double> scaleFactor() const override { return window_->scaleFactor(); }
  Result<void> setPosition(PhysicalPosition position) override {
    return setPositionOn(position, {});
  }
  Result<void> setPositionOn(PhysicalPosition position, const std::string& monitor) override;
  Result<std::optional<Monitor>> currentMonitor() const override {
    return window_->currentMonitor();
  }
  Result<std::optional<Monitor>> primaryMonitor() const override {
    return window_->primaryMonitor();
  }
  Result<std::vector<Monitor>> availableMonitors() const override {
    return window_->availableMonitors();
  }
  std::uintptr_t nativeHandle() const override { return window_->nativeHandle(); }

 private:
  std::shared_ptr<ShellWindow> window_;
  // Outlives the window's place in the registry, through which other threads reach it.
  LayerOverlay* overlay_;
};

// The radio's drag on the Wayland form: the layer surface follows the pointer itself. Does
// nothing until an overlay is given.
class LayerDragger : public panel::WindowDragger {
 public:
  void setOverlay(LayerOverlay* overlay) { overlay_ = overlay; }
  void startDrag(int pressGlobalX, int pressGlobalY) override {
    if (overlay_) overlay_->startDrag(QPoint(pressGlobalX, pressGlobalY));
  }

 private:
  QPointer<LayerOverlay> overlay_;
};

}  // namespace kestrel::shell
