/*
 * Reads the overlay's position at once from the calling thread, but makes each move on the
 * overlay's own thread.
 */
#include "shell/platform/wayland/layer_shell_window.h"

#include <QMetaObject>
#include <QThread>

namespace kestrel::shell {

LayerShellWindow::LayerShellWindow(std::shared_ptr<ShellWindow> window, LayerOverlay& overlay)
    : window_(std::move(window)), overlay_(&overlay) {}

Result<PhysicalPosition> LayerShellWindow::outerPosition() const {
  return overlay_->position();  // under the overlay's own lock
}

Result<void> LayerShellWindow::setPositionOn(PhysicalPosition position,
                                             const std::string& monitor) {
  // A local copy, so the queued lambda does not depend on this object.
  LayerOverlay* overlay = overlay_;
  if (QThread::currentThread() == overlay->thread()) {
    overlay->moveTo(position, monitor);
    return {};
  }
  // Success means only queued: outerPosition() can return the old place until the overlay's event
  // loop runs this.
  QMetaObject::invokeMethod(
      overlay, [overlay, position, monitor] { overlay->moveTo(position, monitor); },
      Qt::QueuedConnection);
  return {};
}

}  // namespace kestrel::shell
