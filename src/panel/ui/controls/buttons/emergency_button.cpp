/*
 * Feeds presses into an EmergencyHold and draws its progress. The press, release and abort
 * callbacks drive the hold, a 16 ms timer polls it while it runs, and its decisions leave through
 * onActivate and onCancel. Neither handler touches the checked state: that is set when the owner
 * calls setActive, which also updates the hold and what a screen reader is told.
 */
#include "panel/ui/controls/buttons/emergency_button.h"

#include <QEvent>
#include <QPainter>
#include <QRadialGradient>
#include <cmath>
#include <numbers>

#include "panel/platform/system_clocks.h"
#include "panel/ui/controls/control_accessibility.h"
#include "panel/ui/panel_look.h"

namespace kestrel::panel {

EmergencyButton::EmergencyButton(Options options, QWidget* parent)
    : FaceButton("Emergency", parent) {
  setCheckable(true);  // reports the emergency as its pressed state
  installControlAccessibility();
  // ownClock_ is declared before hold_, so it is destroyed after the hold that keeps a raw pointer
  // to it. A clock passed in must outlive the button.
  if (!options.clock) {
    ownClock_ = std::make_unique<SteadyClock>();
    options.clock = ownClock_.get();
  }
  hold_ = std::make_unique<EmergencyHold>(EmergencyHold::Options{
      .clock = options.clock,
      .onActivate =
          [this] {
            if (onActivate) onActivate();
          },
      .onCancel =
          [this] {
            if (onCancel) onCancel();
          },
  });
  frames_.setInterval(16);
  frames_.setTimerType(Qt::PreciseTimer);
  connect(&frames_, &QTimer::timeout, this, &EmergencyButton::frame);
  onPress = [this] {
    if (hold_->begin()) {
      frames_.start();
      update();
    }
  };
  onRelease = [this] {
    frames_.stop();
    hold_->end();
    update();
  };
  onAbort = [this] {
    frames_.stop();
    hold_->abort();
    update();
  };
}

EmergencyButton::~EmergencyButton() {
  frames_.stop();
  hold_->abort();
}

void EmergencyButton::setActive(bool active) {
  // The hold is told before the early return and reads the flag when it decides. If the emergency
  // turns active in mid-press, a short release then raises nothing.
  hold_->setActive(active);
  if (active == isChecked()) return;
  setChecked(active);
  setAccessibleName(active ? "Cancel emergency (hold)" : "Emergency");
  announcePressedChange(this);
  update();
}

void EmergencyButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) hold_->setDisabled(!isEnabled());
  FaceButton::changeEvent(event);
}

void EmergencyButton::frame() {
  // False also comes on the tick that completes the hold; progress stays at 1, so the ring remains
  // full with the timer stopped.
  if (!hold_->frame()) frames_.stop();
  update();
}

QRectF EmergencyButton::capRect() const {
  const QRectF f = face();
  return QRectF(f.left(), f.top(), 44, 44);
}

void EmergencyButton::paintFace(QPainter& p, const QRectF&) {
  const QRectF cap = capRect();
  const bool pressed = isDown();
  // Lit from the upper left.
  QRadialGradient fill(cap.center(), cap.width() * 0.75,
                       QPointF(cap.left() + cap.width() * 0.3, cap.top() + cap.height() * 0.25));
  if (pressed) {
    fill.setColorAt(0, QColor(0xd4, 0x56, 0x0c));
    fill.setColorAt(0.6, QColor(0xa5, 0x3d, 0x05));
    fill.setColorAt(1, QColor(0x6d, 0x28, 0x03));
  } else {
    fill.setColorAt(0, look::ORANGE_HI);
    fill.setColorAt(0.45, look::ORANGE);
    fill.setColorAt(1, QColor(0xa1, 0x3a, 0x04));
  }
  p.setPen(QPen(QColor(0x3a, 0x14, 0x02), 1));
  p.setBrush(fill);
  p.drawEllipse(cap.adjusted(0.5, 0.5, -0.5, -0.5));

  if (hold_->progress() > 0) {
    // The ring of radius 20 in the 44 box, starting at the top and growing clockwise.
    const qreal r = 20;
    const QRectF ring(cap.center().x() - r, cap.center().y() - r, 2 * r, 2 * r);
    QPen pen(look::withAlpha(QColor(0xff, 0xf2, 0xdf), 0.95), 3);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Qt counts arcs in sixteenths of a degree, counterclockwise from three o'clock: 90 * 16 is
    // the top and a negative span runs clockwise. Progress 0.5 gives -2880, half a turn.
    p.drawArc(ring, 90 * 16, -static_cast<int>(std::lround(hold_->progress() * 360 * 16)));
  }

  const QFont font = look::font(7, 1.4);
  const QFontMetricsF metrics(font);
  const QString label = "EMER";
  p.setFont(font);
  p.setPen(isChecked() ? look::ORANGE_HI : QColor(0xc9, 0xce, 0xd3));
  const qreal w = metrics.horizontalAdvance(label) - 1.4;
  // The point is the baseline, so adding the ascent puts the text's top 2 px below the cap.
  p.drawText(QPointF(cap.center().x() - w / 2, cap.bottom() + 2 + metrics.ascent()), label);
}

}  // namespace kestrel::panel
