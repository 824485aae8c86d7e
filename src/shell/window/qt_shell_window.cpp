#include "shell/window/qt_shell_window.h"

#include <QWindow>
#include <cmath>

namespace kestrel::shell {
namespace {

Error gone() {
  return fail("the window no longer exists");
}

}  // namespace

Result<void> QtShellWindow::show() {
  if (!widget_) return gone();
  widget_->show();
  return {};
}

Result<void> QtShellWindow::hide() {
  if (!widget_) return gone();
  widget_->hide();
  return {};
}

Result<bool> QtShellWindow::isVisible() const {
  if (!widget_) return gone();
  return widget_->isVisible();
}

Result<void> QtShellWindow::setAlwaysOnTop(bool onTop) {
  if (!widget_) return gone();
  // Changing window flags re-creates the native window, so only touch them on a change.
  if (widget_->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != onTop) {
    const bool visible = widget_->isVisible();
    widget_->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (visible) widget_->show();
  }
  return {};
}

Result<void> QtShellWindow::setIgnoreCursorEvents(bool ignore) {
  if (!widget_) return gone();
  QWindow* window = widget_->windowHandle();
  if (!window) return fail("the window has no native window yet");
  window->setFlag(Qt::WindowTransparentForInput, ignore);
  return {};
}

Result<PhysicalPosition> QtShellWindow::outerPosition() const {
  if (!widget_) return gone();
  const QPoint topLeft = widget_->frameGeometry().topLeft();
  const double scale = widget_->devicePixelRatioF();
  return PhysicalPosition{static_cast<int32_t>(std::lround(topLeft.x() * scale)),
                          static_cast<int32_t>(std::lround(topLeft.y() * scale))};
}

Result<PhysicalSize> QtShellWindow::outerSize() const {
  if (!widget_) return gone();
  const QSize size = widget_->frameGeometry().size();
  const double scale = widget_->devicePixelRatioF();
  return PhysicalSize{static_cast<uint32_t>(std::lround(size.width() * scale)),
                      static_cast<uint32_t>(std::lround(size.height() * scale))};
}

Result<void> QtShellWindow::setPosition(PhysicalPosition position) {
  if (!widget_) return gone();
  const double scale = widget_->devicePixelRatioF();
  widget_->move(static_cast<int>(std::lround(position.x / scale)),
                static_cast<int>(std::lround(position.y / scale)));
  return {};
}

std::uintptr_t QtShellWindow::nativeHandle() const {
  return widget_ ? static_cast<std::uintptr_t>(widget_->winId()) : 0;
}

}  // namespace kestrel::shell
