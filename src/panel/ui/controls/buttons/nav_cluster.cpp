/*
 * Lays out seven child buttons over a painted round pad and routes each press to the matching
 * public callback. The constructor creates and places the buttons through add(), which binds a
 * press to a callback member and records the button in buttons_. That list then serves
 * setDisabled, the lookup by name and the dimming in paintEvent. The pad is painted by the cluster
 * itself, beneath its children, which draw their own arrows and discs.
 */
#include "panel/ui/controls/buttons/nav_cluster.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "panel/ui/controls/control_accessibility.h"
#include "panel/ui/controls/face_button.h"

namespace kestrel::panel {
namespace {

constexpr int kMargin = FaceButton::kMargin;
constexpr qreal kAuxSize = 20;
// The pad sits in the middle; the function buttons spread out to either side of it.
constexpr qreal kPadX = (NavCluster::kWidth - NavCluster::kPadSize) / 2.0;
// The row is spread across its hotspot: the function buttons sit at its two ends.
constexpr qreal kAuxInset = 0;

// The highlight's focal point lies 30% across and 25% down the box, and the last colour is reached
// at 75% of the width from the centre. For a 20 px button that is a focus at (6, 5) and a radius
// of 15. `atB` places the middle colour.
QRadialGradient litFromUpperLeft(const QRectF& r, QColor a, qreal atB, QColor b, QColor c) {
  QRadialGradient g(r.center(), r.width() * 0.75,
                    QPointF(r.left() + r.width() * 0.3, r.top() + r.height() * 0.25));
  g.setColorAt(0, a);
  g.setColorAt(atB, b);
  g.setColorAt(1, c);
  return g;
}

enum class Arrow { Up, Right, Down, Left };

class DirectionButton : public FaceButton {
 public:
  DirectionButton(Arrow arrow, const QString& name, QWidget* parent)
      : FaceButton(name, parent), arrow_(arrow) {}

 private:
  void paintFace(QPainter& p, const QRectF& face) override {
    // A triangle 8 px wide and 4 deep pointing outward, 4 px from the side facing the centre.
    QPolygonF tri;
    const qreal cx = face.center().x(), cy = face.center().y();
    // Each case measures from the face's inner side and points the tip away from it. Up, with a 14
    // px high face, has its base at 10 and its tip at 6 from the top.
    switch (arrow_) {
      case Arrow::Up: {
        const qreal base = face.bottom() - 4;
        tri << QPointF(cx - 4, base) << QPointF(cx + 4, base) << QPointF(cx, base - 4);
        break;
      }
      case Arrow::Down: {
        const qreal base = face.top() + 4;
        tri << QPointF(cx - 4, base) << QPointF(cx + 4, base) << QPointF(cx, base + 4);
        break;
      }
      case Arrow::Left: {
        const qreal base = face.right() - 4;
        tri << QPointF(base, cy - 4) << QPointF(base, cy + 4) << QPointF(base - 4, cy);
        break;
      }
      case Arrow::Right: {
        const qreal base = face.left() + 4;
        tri << QPointF(base, cy - 4) << QPointF(base, cy + 4) << QPointF(base + 4, cy);
        break;
      }
    }
    p.setPen(Qt::NoPen);
    if (isDown()) {
      // Multiplying keeps whatever dimming the painter already carries; a pressed arrow also loses
      // its drop shadow.
      p.setOpacity(p.opacity() * 0.7);
    } else {
      p.setBrush(QColor(0, 0, 0, 150));
      p.drawPolygon(tri.translated(0, 1));
    }
    p.setBrush(QColor(0xcf, 0xd5, 0xdb));
    p.drawPolygon(tri);
  }

  Arrow arrow_;
};

class RoundButton : public FaceButton {
 public:
  enum class Style { Select, Function };
  RoundButton(Style style, const QString& name, QWidget* parent)
      : FaceButton(name, parent), style_(style) {}

 private:
  bool hitButton(const QPoint& pos) const override {
    // The hit area is the disc, not its square: on a 20 px face the point (1, 1) is about 12.7 px
    // from the centre, beyond the radius of 10, and misses.
    const QPointF d = QPointF(pos) - face().center();
    return std::hypot(d.x(), d.y()) <= face().width() / 2;
  }
  qreal focusRadius() const override { return face().width() / 2; }

  void paintFace(QPainter& p, const QRectF& face) override {
    const QRectF body = face.adjusted(0.5, 0.5, -0.5, -0.5);
    if (style_ == Style::Select) {
      p.setBrush(litFromUpperLeft(body, QColor(0x4a, 0x51, 0x58), 0.55, QColor(0x31, 0x36, 0x3c),
                                  QColor(0x1d, 0x21, 0x26)));
      p.setPen(QPen(QColor(0x0a, 0x0c, 0x0e), 1));
    } else {
      p.setBrush(litFromUpperLeft(body, QColor(0x45, 0x4b, 0x52), 0.55, QColor(0x2c, 0x31, 0x37),
                                  QColor(0x1a, 0x1d, 0x21)));
      p.setPen(QPen(QColor(0, 0, 0, 140), 1));
    }
    p.drawEllipse(body);
    if (isDown()) {  // inner shadow
      // The focus sits 3 px below the centre, so the dark outer band is thicker at the top. With a
      // 19 px body it is about 3.75 px there and 1.95 px at the bottom, which makes the button
      // look pushed in.
      QRadialGradient shade(body.center(), body.width() / 2, body.center() + QPointF(0, 3));
      shade.setColorAt(0, QColor(0, 0, 0, 0));
      shade.setColorAt(0.7, QColor(0, 0, 0, 40));
      shade.setColorAt(1, QColor(0, 0, 0, 150));
      p.setPen(Qt::NoPen);
      p.setBrush(shade);
      p.drawEllipse(body);
    }
  }

  Style style_;
};

}  // namespace

NavCluster::NavCluster(QWidget* parent) : QWidget(parent) {
  installControlAccessibility();
  setAccessibleName("Navigation");
  // Presses that land in the gaps between the buttons stop here and do not reach the parent
  // widget.
  setAttribute(Qt::WA_NoMousePropagation);
  setFocusPolicy(Qt::NoFocus);
  resize(kWidth + 2 * kMargin, kHeight + 2 * kMargin);
  const qreal m = kMargin;
  const qreal auxY = m + (kHeight - kAuxSize) / 2;
  add(new RoundButton(RoundButton::Style::Function, "Left function", this), &NavCluster::onAuxLeft)
      ->place(QRectF(m + kAuxInset, auxY, kAuxSize, kAuxSize));
  // Button offsets below are from the pad's top left corner, which padRect() computes separately;
  // the two must agree or the buttons drift off the painted disc.
  const QPointF pad(m + kPadX, m);
  add(new DirectionButton(Arrow::Up, "Up", this), &NavCluster::onUp)
      ->place(QRectF(pad + QPointF(15, 0), QSizeF(16, 14)));
  add(new DirectionButton(Arrow::Right, "Right", this), &NavCluster::onRight)
      ->place(QRectF(pad + QPointF(32, 15), QSizeF(14, 16)));
  add(new DirectionButton(Arrow::Down, "Down", this), &NavCluster::onDown)
      ->place(QRectF(pad + QPointF(15, 32), QSizeF(16, 14)));
  add(new DirectionButton(Arrow::Left, "Left", this), &NavCluster::onLeft)
      ->place(QRectF(pad + QPointF(0, 15), QSizeF(14, 16)));
  // Centred on the pad: 13 + 10 is half of 46. Its box overlaps each arrow's by 1 px, and being
  // created after them it is stacked on top.
  add(new RoundButton(RoundButton::Style::Select, "Select", this), &NavCluster::onSelect)
      ->place(QRectF(pad + QPointF(13, 13), QSizeF(20, 20)));
  add(new RoundButton(RoundButton::Style::Function, "Right function", this),
      &NavCluster::onAuxRight)
      ->place(QRectF(m + kWidth - kAuxInset - kAuxSize, auxY, kAuxSize, kAuxSize));
}

FaceButton* NavCluster::add(FaceButton* button, std::function<void()> NavCluster::*callback) {
  // The member pointer is followed at press time, so a callback may be assigned or replaced after
  // construction, and an empty one is skipped. The buttons belong to the cluster as Qt children;
  // buttons_ just refers to them.
  button->onPress = [this, callback] {
    if (this->*callback) (this->*callback)();
  };
  buttons_.push_back(button);
  return button;
}

void NavCluster::setDisabled(bool disabled) {
  for (FaceButton* b : buttons_) b->setEnabled(!disabled);
  // The cluster itself stays enabled here, so it needs its own repaint to dim the pad along with
  // the buttons.
  update();
}

FaceButton* NavCluster::button(const QString& accessibleName) const {
  // The match is exact, case included, and an unknown name gives null.
  for (FaceButton* b : buttons_) {
    if (b->accessibleName() == accessibleName) return b;
  }
  return nullptr;
}

QRectF NavCluster::padRect() const {
  return QRectF(kMargin + kPadX, kMargin, kPadSize, kPadSize);
}

void NavCluster::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The first button stands for them all, since setDisabled treats them alike.
  if (!isEnabled() || (!buttons_.empty() && !buttons_.front()->isEnabled())) p.setOpacity(0.45);
  const QRectF pad = padRect();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 110));  // the pad's seat in the face
  // Reaches 1 px past the pad at each side and 2 px below, leaving a dark rim once the pad is
  // drawn over it.
  p.drawEllipse(pad.adjusted(-1, 0, 1, 2));
  p.setBrush(litFromUpperLeft(pad, QColor(0x3d, 0x43, 0x4a), 0.52, QColor(0x2a, 0x2f, 0x35),
                              QColor(0x1b, 0x1e, 0x22)));
  p.drawEllipse(pad);
}

}  // namespace kestrel::panel
