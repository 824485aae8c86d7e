/*
 * Runs as an event filter on the application object, passes every event on unhandled, and removes
 * itself once both kinds of press have been seen.
 */
#include "panel/ui/first_gesture_filter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace kestrel::panel {

FirstGestureFilter::FirstGestureFilter(QObject* window, std::function<void()> onGesture)
    : window_(window), onGesture_(std::move(onGesture)) {
  // Application-wide, so the press is seen before the widget under the pointer handles it.
  QCoreApplication::instance()->installEventFilter(this);
}

bool FirstGestureFilter::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  const bool pointer = type == QEvent::MouseButtonPress || type == QEvent::TouchBegin;
  const bool key = type == QEvent::KeyPress;
  if (!pointer && !key) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  // The application filter also sees objects that are not widgets and widgets of other windows;
  // neither counts.
  if (!widget || widget->window() != window_) return false;
  bool& seen = pointer ? pointerSeen_ : keySeen_;
  if (!seen) {
    // Set before the callback, so a press arriving during it cannot run it again.
    seen = true;
    if (onGesture_) onGesture_();
  }
  if (pointerSeen_ && keySeen_) QCoreApplication::instance()->removeEventFilter(this);
  return false;
}

}  // namespace kestrel::panel
