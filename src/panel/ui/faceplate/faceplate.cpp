#include "panel/ui/faceplate/faceplate.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <numbers>

#include "panel/platform/qt/qt_window_dragger.h"
#include "panel/platform/reduced_motion.h"
#include "panel/ui/controls/buttons/emergency_button.h"
#include "panel/ui/controls/face_button.h"
#include "panel/ui/controls/keypad/keypad.h"
#include "panel/ui/panel_look.h"

namespace kestrel::panel {
namespace {

QRect hotspot(const layout::Box& b) {
  return QRect(static_cast<int>(b.x), static_cast<int>(b.y), static_cast<int>(b.width),
               static_cast<int>(b.height));
}

// The page's "ease-out": cubic-bezier(0, 0, 0.58, 1).
QEasingCurve easeOut() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
  return curve;
}

// Puts a control whose widget carries a focus margin so that its face fills `box`.
void placeControl(QWidget* w, const layout::Box& box) {
  if (!w) return;
  const int m = FaceButton::kMargin;
  w->move(hotspot(box).topLeft() - QPoint(m, m));
}

// A hotspot takes the pointer: a press there, on a control or between two, is the hotspot's
// and never drags the radio, so the open hand does not show there either.
void takePointerInput(QWidget* w) {
  if (!w) return;
  w->setAttribute(Qt::WA_NoMousePropagation);
  w->setCursor(Qt::ArrowCursor);
}

}  // namespace

Faceplate::Faceplate(Options options, QWidget* parent)
    : QWidget(parent),
      opts_(std::move(options)),
      reporter_({
          .measureBoxes = [this] { return outlineOnScreen(); },
          .innerHeight = [this] { return static_cast<double>(pageHeight()); },
          .send =
              [this](const HitRect& r) {
                if (opts_.setHitRect) opts_.setHitRect(r);
              },
      }),
      dragShape_(art::dragShape()) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);
  // The hand shows only over the body, where a press drags: the pointer is followed for it.
  setMouseTracking(true);
  setCursor(Qt::ArrowCursor);
  // The drawing is decoration: assistive technology meets the controls and the LCD only.
  setAccessibleName(QString());
  if (!opts_.dragger) {
    ownDragger_ = std::make_unique<QtWindowDragger>(this);
    opts_.dragger = ownDragger_.get();
  }
  slide_.setDuration(kSlideMs);
  slide_.setEasingCurve(easeOut());
  connect(&slide_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { move(0, value.toInt()); });
  // The slide has ended: the radio is where the report must find it.
  connect(&slide_, &QVariantAnimation::finished, this, [this] { reporter_.report(); });
  pulse_.setInterval(33);
  connect(&pulse_, &QTimer::timeout, this, [this] { update(emergencyGlowRect().toAlignedRect()); });
}

Faceplate::~Faceplate() {
  slide_.stop();
}

void Faceplate::setElements(const Elements& e) {
  elements_ = e;
  for (QWidget* w :
       {e.screen, e.keypad, e.knobs, e.ptt, static_cast<QWidget*>(e.emergency), e.nav}) {
    if (w) w->setParent(this);
  }
  if (e.screen) e.screen->setGeometry(hotspot(layout::HS_SCREEN));
  for (QWidget* w : {e.screen, e.keypad, e.knobs, e.nav}) takePointerInput(w);
  // The screen keeps its presses, so its click is heard on the way in.
  if (e.screen) e.screen->installEventFilter(this);
  if (auto* keypad = qobject_cast<Keypad*>(e.keypad)) {
    connect(keypad, &Keypad::quitArmedChanged, this, [this](bool armed) {
      quitArmed_ = armed;
      update(quitGlowRect().toAlignedRect());
    });
  }
  placeControl(e.keypad, layout::HS_KEYPAD);
  placeControl(e.knobs, layout::HS_KNOBS);
  placeControl(e.nav, layout::HS_NAV);
  if (auto* ptt = qobject_cast<FaceButton*>(e.ptt)) {
    ptt->place(QRectF(hotspot(layout::HS_PTT)));
  }
  if (e.emergency) {
    e.emergency->place(QRectF(hotspot(layout::HS_EMERGENCY)));
    connect(e.emergency, &QAbstractButton::toggled, this, [this] { updatePulse(); });
  }
  for (QWidget* w :
       {e.screen, e.keypad, e.knobs, e.ptt, static_cast<QWidget*>(e.emergency), e.nav}) {
    if (w) w->show();
  }
  updatePulse();
}

void Faceplate::setFlags(const Flags& flags) {
  if (flags == flags_) return;
  const bool hiddenChanged = flags.hidden != flags_.hidden;
  flags_ = flags;
  update();
  if (!hiddenChanged) return;
  reporter_.setHidden(flags.hidden);
  slideTo(flags.hidden ? pageHeight() : 0);
  reporter_.report();
}

void Faceplate::fitPage(QSize size) {
  resize(size);
  if (!sliding()) move(0, flags_.hidden ? size.height() : 0);
  reporter_.report();
}

int Faceplate::pageHeight() const {
  return parentWidget() ? parentWidget()->height() : height();
}

bool Faceplate::reducedMotion() const {
  return opts_.reducedMotion.value_or(systemPrefersReducedMotion());
}

void Faceplate::slideTo(int offset) {
  slide_.stop();
  if (reducedMotion() || !isVisible()) {
    move(0, offset);
    return;
  }
  // From wherever the radio is now, also halfway through the other slide.
  slide_.setStartValue(y());
  slide_.setEndValue(offset);
  slide_.start();
}

std::vector<layout::Box> Faceplate::outlineOnScreen() const {
  if (width() <= 0 || height() <= 0) return {};
  const QPoint origin = window() == this ? QPoint() : mapTo(window(), QPoint(0, 0));
  std::vector<layout::Box> boxes;
  for (layout::Box box :
       {layout::CHASSIS, layout::ANTENNA_WHIP, layout::ANTENNA_TIP, layout::ANTENNA_COLLAR}) {
    box.x += origin.x();
    box.y += origin.y();
    boxes.push_back(box);
  }
  return boxes;
}

void Faceplate::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Q_EMIT outlineMoved();
  if (shownOnce_) return;
  shownOnce_ = true;
  reporter_.report();
}

void Faceplate::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  Q_EMIT outlineMoved();
}

void Faceplate::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  Q_EMIT outlineMoved();
}

void Faceplate::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (shownOnce_) reporter_.report();
}

void Faceplate::updatePulse() {
  const bool glowing = elements_.emergency && elements_.emergency->active();
  if (glowing && !reducedMotion()) {
    if (!pulse_.isActive()) {
      pulseClock_.start();
      pulse_.start();
    }
  } else {
    pulse_.stop();
  }
  update(emergencyGlowRect().toAlignedRect());
}

QRectF Faceplate::quitGlowRect() const {
  const QRectF face(layout::QUIT_BUTTON.x, layout::QUIT_BUTTON.y, layout::QUIT_BUTTON.width,
                    layout::QUIT_BUTTON.height);
  return face.adjusted(-2 * kQuitGlowBlur, -2 * kQuitGlowBlur, 2 * kQuitGlowBlur,
                       2 * kQuitGlowBlur);
}

QRectF Faceplate::emergencyGlowRect() const {
  const QRectF cap(layout::HS_EMERGENCY.x, layout::HS_EMERGENCY.y, 44, 44);
  return cap.adjusted(-30, -30, 30, 30);
}

void Faceplate::ensureArt(qreal dpr) {
  if (dpr == artDpr_ && size() == artSize_) return;
  artDpr_ = dpr;
  artSize_ = size();
  body_ = art::renderBody(size(), dpr);
  emergencyGlow_ = art::renderEmergencyGlow(size(), dpr);
  capGlow_ = art::renderRoundGlow(22, 12, 3, look::withAlpha(look::ORANGE, 0.75), dpr);
  quitGlow_ =
      art::renderRoundedRectGlow(QSizeF(layout::QUIT_BUTTON.width, layout::QUIT_BUTTON.height), 4,
                                 kQuitGlowBlur, look::RED, dpr);
  lampGlows_[0] = art::renderRoundGlow(3, 6, 0, look::RED, dpr);
  lampGlows_[1] = art::renderRoundGlow(3, 6, 0, look::GREEN, dpr);
  lampGlows_[2] = art::renderRoundGlow(3, 6, 0, look::AMBER, dpr);
}

void Faceplate::paintEvent(QPaintEvent*) {
  ensureArt(devicePixelRatioF());
  QPainter p(this);
  if (flags_.emergencyActive) p.drawImage(QPointF(0, 0), emergencyGlow_);
  p.drawImage(QPointF(0, 0), body_);
  art::paintLamps(p, {.tx = flags_.txActive, .rx = flags_.rxActive, .mic = flags_.micLive},
                  lampGlows_);
  // The armed QUIT button's glow, beneath the button and reaching out over the body.
  if (quitArmed_) p.drawImage(quitGlowRect().topLeft(), quitGlow_);
  if (elements_.emergency && elements_.emergency->active()) {
    qreal level = 1;
    if (pulse_.isActive()) {
      // Rising and falling once per period, easing in and out at both ends.
      const double phase = double(pulseClock_.elapsed() % kPulseMs) / kPulseMs;
      level = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * phase);
    }
    const QSizeF s = QSizeF(capGlow_.size()) / capGlow_.devicePixelRatio();
    const QPointF centre = emergencyGlowRect().center();
    p.setOpacity(level);
    p.drawImage(centre - QPointF(s.width() / 2, s.height() / 2), capGlow_);
    p.setOpacity(1);
  }
}

bool Faceplate::eventFilter(QObject* watched, QEvent* event) {
  if (watched == elements_.screen) {
    if (event->type() == QEvent::MouseButtonPress) {
      screenPressed_ = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    } else if (event->type() == QEvent::MouseButtonRelease) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const bool clicked = screenPressed_ && mouse->button() == Qt::LeftButton &&
                           elements_.screen->rect().contains(mouse->position().toPoint());
      screenPressed_ = false;
      if (clicked && onScreenClick) {
        auto onClick = onScreenClick;
        onClick();
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void Faceplate::mousePressEvent(QMouseEvent* event) {
  dragging_ = false;
  pressGlobal_.reset();
  if (event->button() != Qt::LeftButton || !dragShape_.contains(event->position())) {
    // Empty corners of the page take no pointer input of their own.
    event->ignore();
    return;
  }
  event->accept();
  pressGlobal_ = event->globalPosition().toPoint();
  setCursor(Qt::ClosedHandCursor);
}

void Faceplate::mouseMoveEvent(QMouseEvent* event) {
  if (!pressGlobal_) {
    // Only hovering: the open hand over the body, the plain arrow beside it.
    setCursor(dragShape_.contains(event->position()) ? Qt::OpenHandCursor : Qt::ArrowCursor);
    event->ignore();
    return;
  }
  if (dragging_) {
    event->ignore();
    return;
  }
  event->accept();
  // A press followed by a move is a drag; a press alone is nothing.
  dragging_ = true;
  opts_.dragger->startDrag(pressGlobal_->x(), pressGlobal_->y());
}

void Faceplate::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  pressGlobal_.reset();
  dragging_ = false;
  setCursor(dragShape_.contains(event->position()) ? Qt::OpenHandCursor : Qt::ArrowCursor);
}

}  // namespace kestrel::panel
