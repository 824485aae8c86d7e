#include "shell/platform/wayland/layer_shell_window.h"

#include <QMetaObject>
#include <QThread>

namespace kestrel::shell {

LayerShellWindow::LayerShellWindow(std::shared_ptr<ShellWindow> window, LayerOverlay& overlay)
    : window_(std::move(window)), overlay_(&overlay) {}

Result<PhysicalPosition> LayerShellWindow::outerPosition() const {
  return overlay_->position();  // under the overlay's own lock
}

Result<void> LayerShellWindow::setPosition(PhysicalPosition position) {
  LayerOverlay* overlay = overlay_;
  if (QThread::currentThread() == overlay->thread()) {
    overlay->moveTo(position);
    return {};
  }
  QMetaObject::invokeMethod(
      overlay, [overlay, position] { overlay->moveTo(position); }, Qt::QueuedConnection);
  return {};
}

}  // namespace kestrel::shell
