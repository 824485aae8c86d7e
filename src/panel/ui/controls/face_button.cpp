#include "panel/ui/controls/face_button.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "panel/ui/controls/control_accessibility.h"
#include "panel/ui/panel_look.h"

namespace kestrel::panel {
namespace {

bool isActivationKey(int key) {
  return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

FaceButton::FaceButton(const QString& accessibleName, QWidget* parent) : QAbstractButton(parent) {
  installControlAccessibility();
  setAccessibleName(accessibleName);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  // A press on a control, used or not, stays with the control and never drags the radio.
  setAttribute(Qt::WA_NoMousePropagation);
  // A programmatic click() is a tap too (assistive technology has its own way in, the
  // control's accessible interface, which taps as well).
  connect(this, &QAbstractButton::clicked, this, &FaceButton::tap);
}

void FaceButton::tap() {
  if (!isEnabled()) return;
  press();
  release();
}

void FaceButton::place(const QRectF& face) {
  setGeometry(face.toAlignedRect().adjusted(-kMargin, -kMargin, kMargin, kMargin));
}

QRectF FaceButton::face() const {
  return QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
}

bool FaceButton::hitButton(const QPoint& pos) const {
  return face().contains(pos);
}

void FaceButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.save();
  if (!isEnabled()) painter.setOpacity(0.45);
  paintFace(painter, face());
  painter.restore();
  if (focusShown_ && hasFocus()) paintFocusOutline(painter, focusRect(), focusRadius());
}

void FaceButton::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton || !hitButton(event->position().toPoint())) return;
  // A pointer press shows no focus outline: that is for keyboard users.
  focusShown_ = false;
  press();
}

void FaceButton::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton && isDown()) release();
}

void FaceButton::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
}

void FaceButton::keyPressEvent(QKeyEvent* event) {
  if (!isActivationKey(event->key())) {
    QAbstractButton::keyPressEvent(event);  // arrows move focus as usual
    return;
  }
  event->accept();
  if (event->isAutoRepeat() || keyDown_) return;
  keyDown_ = true;
  press();
}

void FaceButton::keyReleaseEvent(QKeyEvent* event) {
  if (!isActivationKey(event->key())) {
    QAbstractButton::keyReleaseEvent(event);
    return;
  }
  event->accept();
  if (event->isAutoRepeat() || !keyDown_) return;
  keyDown_ = false;
  release();
}

void FaceButton::focusInEvent(QFocusEvent* event) {
  const auto reason = event->reason();
  focusShown_ = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                reason == Qt::ShortcutFocusReason;
  QAbstractButton::focusInEvent(event);
  update();
}

void FaceButton::focusOutEvent(QFocusEvent* event) {
  focusShown_ = false;
  abort();
  QAbstractButton::focusOutEvent(event);
  update();
}

void FaceButton::hideEvent(QHideEvent* event) {
  abort();
  QAbstractButton::hideEvent(event);
}

void FaceButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    if (!isEnabled()) abort();
    // Disabled controls show the plain arrow.
    setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }
  QAbstractButton::changeEvent(event);
}

void FaceButton::press() {
  if (!isEnabled()) return;
  setDown(true);
  if (onPress) onPress();
}

void FaceButton::release() {
  setDown(false);
  if (onRelease) onRelease();
}

void FaceButton::abort() {
  const bool wasDown = isDown() || keyDown_;
  keyDown_ = false;
  setDown(false);
  if (wasDown && onAbort) onAbort();
}

void paintFocusOutline(QPainter& painter, const QRectF& face, qreal radius) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(look::AMBER, 1));
  // 1 px outside the edge: the pen's centre line half a pixel further out.
  painter.drawRoundedRect(face.adjusted(-1.5, -1.5, 1.5, 1.5), radius + 1.5, radius + 1.5);
  painter.restore();
}

}  // namespace kestrel::panel
