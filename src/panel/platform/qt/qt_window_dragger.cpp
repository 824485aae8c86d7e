#include "panel/platform/qt/qt_window_dragger.h"

#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QWindow>

namespace kestrel::panel {

QtWindowDragger::QtWindowDragger(QWidget* widget) : widget_(widget) {}

QtWindowDragger::~QtWindowDragger() {
  stopFollowing();
}

void QtWindowDragger::startDrag(int pressGlobalX, int pressGlobalY) {
  if (!widget_) return;
  QWidget* window = widget_->window();
  // A window that bypasses the window manager is not the manager's to move: most managers
  // ignore the request yet report it as accepted, and the radio would stay put.
  const bool managed = !window->windowFlags().testFlag(Qt::BypassWindowManagerHint);
  QWindow* handle = window->windowHandle();
  if (managed && handle && handle->startSystemMove()) return;
  // No window manager move: follow the pointer from where the button went down.
  grabOffset_ = QPoint(pressGlobalX, pressGlobalY) - window->pos();
  if (!following_) QCoreApplication::instance()->installEventFilter(this);
  following_ = true;
  window->move(QCursor::pos() - grabOffset_);
}

bool QtWindowDragger::eventFilter(QObject*, QEvent* event) {
  if (!widget_) {
    stopFollowing();
    return false;
  }
  switch (event->type()) {
    case QEvent::MouseMove:
      widget_->window()->move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() -
                              grabOffset_);
      break;
    case QEvent::MouseButtonRelease:
      stopFollowing();
      break;
    default:
      break;
  }
  return false;
}

void QtWindowDragger::stopFollowing() {
  if (!following_) return;
  following_ = false;
  QCoreApplication::instance()->removeEventFilter(this);
}

}  // namespace kestrel::panel
