/*
 * Draws the transmit key and passes each press on as a toggle request. The press handler just
 * calls onToggle; the lit state follows when the owner calls setActive, which also announces the
 * change. Painting goes in layers: the body, then shading and ridges clipped to its outline, then
 * the rotated label with its glow when lit.
 */
#include "panel/ui/controls/buttons/ptt_key.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "panel/ui/controls/control_accessibility.h"
#include "panel/ui/panel_look.h"

namespace kestrel::panel {
namespace {

// Rounded 5 px on the outer (left) corners, 3 px on the inner.
QPainterPath keyShape(const QRectF& r) {
  const qreal outer = 5, inner = 3;
  QPainterPath path;
  // The outline runs clockwise from the top left. Each arc's box is twice its radius wide, and its
  // -90 degree sweep starts where the preceding line ended.
  path.moveTo(r.left() + outer, r.top());
  path.lineTo(r.right() - inner, r.top());
  path.arcTo(QRectF(r.right() - 2 * inner, r.top(), 2 * inner, 2 * inner), 90, -90);
  path.lineTo(r.right(), r.bottom() - inner);
  path.arcTo(QRectF(r.right() - 2 * inner, r.bottom() - 2 * inner, 2 * inner, 2 * inner), 0, -90);
  path.lineTo(r.left() + outer, r.bottom());
  path.arcTo(QRectF(r.left(), r.bottom() - 2 * outer, 2 * outer, 2 * outer), 270, -90);
  path.lineTo(r.left(), r.top() + outer);
  path.arcTo(QRectF(r.left(), r.top(), 2 * outer, 2 * outer), 180, -90);
  path.closeSubpath();
  return path;
}

}  // namespace

PttKey::PttKey(QWidget* parent) : FaceButton("Transmit (toggle)", parent) {
  setCheckable(true);  // reports the floor request as its pressed state
  installControlAccessibility();
  onPress = [this] {
    if (onToggle) onToggle();
  };
}

void PttKey::setActive(bool active) {
  // Repeating the current state must not announce a change to screen readers again.
  if (active == isChecked()) return;
  setChecked(active);
  announcePressedChange(this);
  update();
}

void PttKey::paintFace(QPainter& p, const QRectF& face) {
  const bool lit = isChecked();
  // A lit key stays drawn as pressed after the finger has left it.
  const bool sunk = lit || isDown();
  const QPainterPath shape = keyShape(face);
  QLinearGradient fill(face.topLeft(), face.topRight());
  if (sunk) {
    fill.setColorAt(0, QColor(0x1b, 0x1e, 0x22));
    fill.setColorAt(1, QColor(0x26, 0x2b, 0x31));
  } else {
    fill.setColorAt(0, QColor(0x34, 0x39, 0x3f));
    fill.setColorAt(0.55, QColor(0x22, 0x26, 0x2b));
    fill.setColorAt(1, QColor(0x14, 0x17, 0x1a));
  }
  p.setPen(QPen(QColor(0x0a, 0x0c, 0x0e), 1));
  p.setBrush(fill);
  p.drawPath(shape);
  p.save();
  // The shade is a plain rectangle, so without the clip it would fill the rounded corners.
  p.setClipPath(shape);
  if (sunk) {  // inner shadow on the left
    QLinearGradient shade(face.topLeft(), face.topLeft() + QPointF(6, 0));
    shade.setColorAt(0, QColor(0, 0, 0, 150));
    shade.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(face, shade);
  }
  // Ridges: faint light lines every 5 px, clear of the label in the middle.
  const QFont font = look::font(8, 3);
  const QFontMetricsF metrics(font);
  const QString label = "PTT";
  const qreal labelLength = metrics.horizontalAdvance(label) - 3;
  // The gap is the label's length plus 6 px at each end: a 20 px label centred at y = 50 keeps
  // ridges out of 34 to 66.
  const qreal gapTop = face.center().y() - labelLength / 2 - 6;
  const qreal gapBottom = face.center().y() + labelLength / 2 + 6;
  p.setPen(QPen(QColor(255, 255, 255, 22), 1));
  for (qreal y = face.top() + 8.5; y < face.bottom() - 6; y += 5) {
    if (y > gapTop && y < gapBottom) continue;
    p.drawLine(QPointF(face.left() + 4, y), QPointF(face.right() - 3, y));
  }
  p.restore();

  // The label runs down the key, read with the head turned right.
  p.save();
  p.translate(face.center());
  p.rotate(90);
  p.setFont(font);
  // After the quarter turn x runs down the key, so half the length centres the word along it and
  // half the capital height centres it across.
  const QPointF at(-labelLength / 2, metrics.capHeight() / 2);
  if (lit) {
    // The glow is eight faint copies, four at 2 px and four at 1 px, laid down before the solid
    // label so that it stays crisp on top.
    for (int i = 2; i >= 1; --i) {
      p.setPen(look::withAlpha(look::AMBER, 0.25));
      for (QPointF d : {QPointF(i, 0), QPointF(-i, 0), QPointF(0, i), QPointF(0, -i)}) {
        p.drawText(at + d, label);
      }
    }
  }
  p.setPen(lit ? look::AMBER : QColor(0xb9, 0xbf, 0xc5));
  p.drawText(at, label);
  p.restore();
}

}  // namespace kestrel::panel
