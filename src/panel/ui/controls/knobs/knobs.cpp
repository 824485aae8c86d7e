/*
 * Paints the volume and channel knobs and turns mouse, wheel and key input into proposals. Input
 * goes through the functions of knob_logic, and the result leaves by onVolumeChange or
 * onPresetSelect; the knob does not move itself. The owner answers with setVolume or setChannels,
 * which store the value, repaint and tell assistive technology. Until then the wheel and the keys
 * keep counting from the old value, while a drag counts from the value it started with.
 */
#include "panel/ui/controls/knobs/knobs.h"

#include <QAccessible>
#include <QConicalGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QWheelEvent>
#include <cmath>

#include "panel/ui/controls/control_accessibility.h"
#include "panel/ui/controls/face_button.h"
#include "panel/ui/panel_look.h"

namespace kestrel::panel {
namespace {

constexpr int kMargin = FaceButton::kMargin;
constexpr qreal kLabelGap = 2;

// Maps Qt keys to the ones the knob maths knows; none means the knob has no use for the key.
std::optional<KnobKey> knobKey(int key) {
  switch (key) {
    case Qt::Key_Up:
      return KnobKey::Up;
    case Qt::Key_Down:
      return KnobKey::Down;
    case Qt::Key_Left:
      return KnobKey::Left;
    case Qt::Key_Right:
      return KnobKey::Right;
    case Qt::Key_Home:
      return KnobKey::Home;
    case Qt::Key_End:
      return KnobKey::End;
    default:
      return std::nullopt;
  }
}

// The knurled rim: light and dark teeth of the given widths in degrees, all round.
void paintKnurl(QPainter& p, const QPointF& centre, qreal radius, qreal lightDeg, qreal darkDeg,
                QColor light, QColor dark) {
  p.setPen(Qt::NoPen);
  p.setBrush(dark);
  p.drawEllipse(centre, radius, radius);
  p.setBrush(light);
  // The light slices go over a dark disc, so the dark teeth are simply what is left between them.
  // Widths of 8 and 10 degrees give 20 light teeth.
  for (qreal a = 0; a < 360; a += lightDeg + darkDeg) {
    QPainterPath tooth;
    tooth.moveTo(centre);
    tooth.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), a,
                lightDeg);
    tooth.closeSubpath();
    p.drawPath(tooth);
  }
}

}  // namespace

Knob::Knob(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
  installControlAccessibility();
  setAccessibleName(kind == Kind::Volume ? "Volume" : "Channel");
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::OpenHandCursor);
  setAttribute(Qt::WA_NoMousePropagation);
  resize(kWidth + 2 * kMargin, 58 + 2 * kMargin);
}

void Knob::setVolume(double volume) {
  // An owner that sends the same value again causes neither a repaint nor a repeated announcement.
  if (volume == volume_) return;
  volume_ = volume;
  update();
  announceValue();
}

void Knob::setChannels(std::vector<std::string> labels, int presetIndex) {
  if (labels == labels_ && presetIndex == presetIndex_) return;
  labels_ = std::move(labels);
  presetIndex_ = presetIndex;
  update();
  announceValue();
}

int Knob::channel() const {
  // presetIndex_ is kept as the owner gave it and wrapped on use, so an index outside the list
  // still names a preset.
  return wrapChannel(presetIndex_, channelCount());
}

QString Knob::channelText() const {
  // The empty test has to come first: wrapChannel gives 0 for an empty list, and there is no label
  // 0 then.
  return labels_.empty() ? "none" : QString::fromStdString(labels_[channel()]);
}

double Knob::rotorDeg() const {
  return kind_ == Kind::Volume ? volumeRotorDeg(volume_)
                               : channelRotorDeg(presetIndex_, channelCount());
}

QRectF Knob::capRect() const {
  return QRectF(kMargin, kMargin, kWidth, kCapHeight);
}

QPointF Knob::capCentre() const {
  return capRect().center();
}

// Speaks in whole numbers: the volume as a percentage, so 0.35 is 35, and the channel counted from
// 1.
void Knob::announceValue() {
  const int value = kind_ == Kind::Volume
                        ? static_cast<int>(std::lround(std::clamp(volume_, 0.0, 1.0) * 100))
                        : channel() + 1;
  QAccessibleValueChangeEvent event(this, value);
  QAccessible::updateAccessibility(&event);
}

void Knob::apply(double volume) {
  if (onVolumeChange) onVolumeChange(volume);
}

void Knob::select(std::optional<int> index) {
  if (index && onPresetSelect) onPresetSelect(*index);
}

void Knob::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  focusShown_ = false;
  const QPointF centre = capCentre();
  const double start = kind_ == Kind::Volume ? std::clamp(volume_, 0.0, 1.0) : channel();
  // No drag begins when the press is within the dead zone round the centre. Moves are then ignored
  // until a new press, even if the pointer travels outwards.
  drag_ =
      KnobDrag::begin(centre.x(), centre.y(), event->position().x(), event->position().y(), start);
  if (drag_) setCursor(Qt::ClosedHandCursor);
}

void Knob::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (!drag_) return;
  drag_->moveTo(event->position().x(), event->position().y());
  if (kind_ == Kind::Volume) {
    // Many moves fall within one 60 degree step, so only an index other than the current one is
    // proposed. The volume is continuous and is proposed on every move.
    apply(drag_->volume());
  } else if (auto index = drag_->channel(channelCount()); index && *index != channel()) {
    select(index);
  }
}

void Knob::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  // Nothing is proposed here, because the last move has already sent the final value.
  drag_.reset();
  setCursor(Qt::OpenHandCursor);
}

void Knob::wheelEvent(QWheelEvent* event) {
  event->accept();
  // The page's convention: scrolling up is a negative vertical delta.
  const double deltaY = -event->angleDelta().y();
  if (kind_ == Kind::Volume) {
    apply(volumeAfterWheel(volume_, deltaY));
  } else {
    // The raw index will do, since channelAfterWheel wraps it before stepping.
    select(channelAfterWheel(presetIndex_, channelCount(), deltaY));
  }
}

void Knob::keyPressEvent(QKeyEvent* event) {
  const auto key = knobKey(event->key());
  // Home and End mean something to the volume only; the channel knob leaves them alone.
  const bool endKey = key == KnobKey::Home || key == KnobKey::End;
  // Keys the knob does not use go to the base class, which leaves them for the parent widget.
  if (!key || (kind_ == Kind::Channel && endKey)) {
    QWidget::keyPressEvent(event);
    return;
  }
  // Held arrows keep turning: auto-repeat counts here.
  event->accept();
  if (kind_ == Kind::Volume) {
    apply(volumeAfterKey(volume_, *key));
  } else {
    select(channelAfterKey(presetIndex_, channelCount(), *key));
  }
}

void Knob::focusInEvent(QFocusEvent* event) {
  const auto reason = event->reason();
  // The outline is for keyboard users, so focus gained by a click does not show it.
  focusShown_ = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
  QWidget::focusInEvent(event);
  update();
}

void Knob::focusOutEvent(QFocusEvent* event) {
  focusShown_ = false;
  QWidget::focusOutEvent(event);
  update();
}

void Knob::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    // Disabling ends a drag for good: moves that follow find no drag_, and enabling the knob again
    // does not resume it.
    drag_.reset();
    setFocusPolicy(isEnabled() ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(isEnabled() ? Qt::OpenHandCursor : Qt::ArrowCursor);
  }
  QWidget::changeEvent(event);
}

void Knob::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) p.setOpacity(0.45);
  const QRectF cap = capRect();
  const QPointF c = cap.center();
  const qreal r = kWidth / 2.0;

  // The rotor turns inside the squashed cap: draw it round, squash the whole.
  p.save();
  p.translate(c);
  p.scale(1, 0.86);
  QPainterPath clip;
  clip.addEllipse(QPointF(0, 0), r, r);
  p.setClipPath(clip);
  // The inner save holds the rotation alone. Restoring it before the glare keeps the light in
  // place while the knurl, boss and pointer turn.
  p.save();
  p.rotate(rotorDeg());
  if (kind_ == Kind::Volume) {
    paintKnurl(p, {0, 0}, r, 3, 4, QColor(0x45, 0x4b, 0x52), QColor(0x14, 0x17, 0x1a));
  } else {
    paintKnurl(p, {0, 0}, r, 8, 10, QColor(0x47, 0x4d, 0x55), QColor(0x13, 0x16, 0x19));
  }
  // The domed boss over the rim.
  QRadialGradient boss(QPointF(0, 0), r);
  boss.setColorAt(0, QColor(0x56, 0x5d, 0x65));
  boss.setColorAt(0.34, QColor(0x3c, 0x42, 0x4a));
  boss.setColorAt(0.55, QColor(0x27, 0x2c, 0x32));
  // The boss is opaque to 0.62 of the radius and clear from 0.63, so the knurl shows only as an
  // outer ring.
  boss.setColorAt(0.62, QColor(0x1c, 0x20, 0x25));
  boss.setColorAt(0.63, QColor(0x1c, 0x20, 0x25, 0));
  boss.setColorAt(1, Qt::transparent);
  p.setPen(Qt::NoPen);
  p.setBrush(boss);
  p.drawEllipse(QPointF(0, 0), r, r);
  // The pointer: an amber bar 2.5 x 15, 3 px from the rotor's top, with a glow.
  const QRectF bar(-1.25, -r + 3, 2.5, 15);
  // Three faint bars, the widest first, reach 3.6, 2.4 and 1.2 px beyond the pointer. They
  // overlap, so the glow is strongest next to it.
  for (int i = 3; i >= 1; --i) {
    p.setBrush(look::withAlpha(look::AMBER, 0.12));
    p.drawRoundedRect(bar.adjusted(-i * 1.2, -i * 1.2, i * 1.2, i * 1.2), 1.25 + i, 1.25 + i);
  }
  p.setBrush(look::AMBER);
  p.drawRoundedRect(bar, 1.25, 1.25);
  p.restore();
  // The fixed glare in the upper left.
  QRadialGradient glare(QPointF(-r * 0.35, -r * 0.45), r * 0.6);
  glare.setColorAt(0, QColor(255, 255, 255, 46));
  glare.setColorAt(1, QColor(255, 255, 255, 0));
  p.setBrush(glare);
  p.drawEllipse(QPointF(0, 0), r, r);
  // The rim is drawn without the clip, which runs along the same edge and could roughen it.
  p.setClipping(false);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(0, 0, 0, 160), 1));
  p.drawEllipse(QPointF(0, 0), r - 0.5, r - 0.5);
  p.restore();

  const QFont font = look::font(7, 1.4);
  const QFontMetricsF metrics(font);
  const QString label = kind_ == Kind::Volume ? "VOL" : "CH";
  p.setFont(font);
  p.setPen(QColor(0xae, 0xb4, 0xba));
  // Leaves out the letter spacing after the last letter, so that the visible text is centred.
  const qreal w = metrics.horizontalAdvance(label) - 1.4;
  p.drawText(QPointF(c.x() - w / 2, cap.bottom() + kLabelGap + metrics.ascent()), label);

  if (focusShown_ && hasFocus()) {
    p.setOpacity(1);
    QPainterPath ring;
    p.setPen(QPen(look::AMBER, 1));
    // The restore above brought back the painter's empty brush, so this draws a ring and does not
    // fill the cap.
    p.drawEllipse(cap.adjusted(-1.5, -1.5, 1.5, 1.5));
  }
}

Knobs::Knobs(QWidget* parent)
    : QWidget(parent),
      volume_(new Knob(Knob::Kind::Volume, this)),
      channel_(new Knob(Knob::Kind::Channel, this)) {
  setAttribute(Qt::WA_NoMousePropagation);
  // Two columns 12 px apart, each with room for its focus outline.
  resize(100 + 2 * kMargin, 58 + 2 * kMargin);
  volume_->move(0, 0);
  // Both widgets carry the same left margin, so the 12 px lies between the caps themselves.
  channel_->move(Knob::kWidth + 12, 0);
}

// Each knob is disabled by itself, and its changeEvent then drops the drag and takes it out of the
// tab order.
void Knobs::setDisabled(bool disabled) {
  volume_->setEnabled(!disabled);
  channel_->setEnabled(!disabled);
}

}  // namespace kestrel::panel
