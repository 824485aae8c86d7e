/*
 * Builds the keypad out of FaceButton children and connects their presses to the rules in
 * keypad_logic. A digit, "*" or "#" goes to pressKeypadKey together with the current value_, and
 * the outcome leaves through `events`; value_ itself changes only when the owner calls setValue,
 * so the owner must hand each accepted entry back before the next press. QUIT presses go to a
 * QuitArming, which reports back through showQuitState, and that updates the button and emits
 * quitArmedChanged. The two button classes here only paint, from isDown() and their own state.
 */
#include "panel/ui/controls/keypad/keypad.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include "panel/platform/qt/qt_timers.h"
#include "panel/platform/system_clocks.h"
#include "panel/ui/controls/control_accessibility.h"
#include "panel/ui/controls/face_button.h"
#include "panel/ui/panel_look.h"

namespace kestrel::panel {
namespace {

// Three columns and four rows of these must fill the grid size in the header: 3 * 52 + 2 * 8 = 172
// wide, 4 * 38 + 3 * 8 = 176 high. The mask is cut from the header's numbers, so change both
// together.
constexpr int kKeyW = 52, kKeyH = 38, kGap = 8;
// Reading order, left to right and top to bottom. The index of a character here is also its index
// in keys_.
constexpr char kKeyOrder[] = "123456789*0#";

// One key of the grid. It paints its character, and for "*" and "#" an amber caption beneath it.
class KeypadKey : public FaceButton {
 public:
  KeypadKey(char character, QWidget* parent)
      : FaceButton(accessibleNameFor(character), parent), character_(character) {}

 private:
  // Static because it runs while the base class is being constructed, before character_ is set.
  static QString accessibleNameFor(char c) {
    if (c == '*') return "* CLR";
    if (c == '#') return "# SEND";
    return QString(QChar(c));
  }
  bool isFunction() const { return character_ == '*' || character_ == '#'; }

  void paintFace(QPainter& p, const QRectF& face) override {
    const bool pressed = isDown();
    // A pressed key sinks by 1 px, which still fits in the 2 px margin round the face.
    const QRectF body = face.translated(0, pressed ? 1 : 0);
    const qreal r = 6;
    if (!pressed) {  // soft drop shadow
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0, 0, 0, 90));
      p.drawRoundedRect(body.translated(0, 1.5), r, r);
    }
    QLinearGradient fill(body.topLeft(), body.bottomLeft());
    if (pressed) {
      fill.setColorAt(0, QColor(0x23, 0x27, 0x2d));
      fill.setColorAt(1, QColor(0x2d, 0x32, 0x38));
    } else {
      fill.setColorAt(0, QColor(0x41, 0x47, 0x4e));
      fill.setColorAt(0.52, QColor(0x2b, 0x30, 0x37));
      fill.setColorAt(1, QColor(0x1d, 0x21, 0x26));
    }
    p.setBrush(fill);
    p.setPen(QPen(QColor(0x0a, 0x0c, 0x0e), 1));
    // The half-pixel inset puts the 1 px pen wholly inside the body, on whole pixels.
    p.drawRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    const QRectF inner = body.adjusted(1.5, 1.5, -1.5, -1.5);
    if (pressed) {  // inner shadow at the top
      p.setPen(QPen(QColor(0, 0, 0, 110), 2));
      p.drawLine(QPointF(inner.left() + 4, inner.top() + 1),
                 QPointF(inner.right() - 4, inner.top() + 1));
    } else {  // thin light top edge, dark inner bottom edge
      p.setPen(QPen(QColor(255, 255, 255, 40), 1));
      p.drawLine(QPointF(inner.left() + 4, inner.top()), QPointF(inner.right() - 4, inner.top()));
      p.setPen(QPen(QColor(0, 0, 0, 90), 1));
      p.drawLine(QPointF(inner.left() + 4, inner.bottom()),
                 QPointF(inner.right() - 4, inner.bottom()));
    }

    const QFont charFont = look::font(15);
    const QFont subFont = look::font(6, 1);
    const QFontMetricsF charMetrics(charFont), subMetrics(subFont);
    // Character and caption are centred as one block, measured by cap height because drawText
    // places the baseline. With cap heights of 11 and 5, subH is 6 and blockH 17, so the baseline
    // falls 2.5 px below the centre; a digit alone would have it 5.5 px below.
    const qreal subH = isFunction() ? subMetrics.capHeight() + 1 : 0;
    const qreal blockH = charMetrics.capHeight() + subH;
    const qreal baseline = body.center().y() - blockH / 2 + charMetrics.capHeight();
    const QString text = QString(QChar(character_));
    const qreal x = body.center().x() - charMetrics.horizontalAdvance(text) / 2;
    p.setFont(charFont);
    p.setPen(QColor(0, 0, 0, 150));  // dark shadow below
    p.drawText(QPointF(x, baseline + 1), text);
    p.setPen(isFunction() ? look::AMBER : QColor(0xe8, 0xeb, 0xee));
    p.drawText(QPointF(x, baseline), text);
    if (isFunction()) {
      const QString sub = character_ == '*' ? "CLR" : "SEND";
      p.setFont(subFont);
      p.setPen(look::withAlpha(look::AMBER, 0.75));
      // Letter spacing trails the last letter too; centre what is seen.
      const qreal w = subMetrics.horizontalAdvance(sub) - 1;
      p.drawText(QPointF(body.center().x() - w / 2, baseline + 1 + subMetrics.capHeight() + 1),
                 sub);
    }
  }

  char character_;
};

// The QUIT button's looks and accessible name. It holds no rule about quitting: armed_ is a copy
// of the QuitArming state, set through setArmed.
class QuitButton : public FaceButton {
 public:
  QuitButton(QWidget* parent) : FaceButton("Quit the radio", parent) {}
  void setArmed(bool armed) {
    armed_ = armed;
    setAccessibleName(armed ? "Confirm quit, closes the radio" : "Quit the radio");
    update();
  }
  bool armed() const { return armed_; }

 private:
  void paintFace(QPainter& p, const QRectF& face) override {
    // FaceButton sets the button down before it calls onPress, so the press that arms leaves it
    // both down and armed. The armed look wins and is not shifted.
    const bool pressed = isDown() && !armed_;
    const QRectF body = face.translated(0, pressed ? 1 : 0);
    const qreal r = 4;
    QLinearGradient fill(body.topLeft(), body.bottomLeft());
    QColor border(0x3d, 0x0c, 0x08);
    if (armed_) {
      // The 1 px red ring just outside the edge; the 8 px glow round it reaches past this
      // widget, so the faceplate draws that beneath.
      p.setPen(QPen(look::RED, 1));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(body.adjusted(-0.5, -0.5, 0.5, 0.5), r + 0.5, r + 0.5);
      border = look::RED;
      fill.setColorAt(0, QColor(0xe2, 0x35, 0x2a));
      fill.setColorAt(0.55, QColor(0xb8, 0x24, 0x1b));
      fill.setColorAt(1, QColor(0x8d, 0x18, 0x10));
    } else if (pressed) {
      fill.setColorAt(0, QColor(0x4a, 0x0f, 0x0b));
      fill.setColorAt(1, QColor(0x6a, 0x16, 0x11));
    } else {
      fill.setColorAt(0, QColor(0x8e, 0x1f, 0x18));
      fill.setColorAt(0.55, QColor(0x6a, 0x16, 0x11));
      fill.setColorAt(1, QColor(0x4a, 0x0f, 0x0b));
    }
    p.setBrush(fill);
    p.setPen(QPen(border, 1));
    p.drawRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    const QString label = armed_ ? "CONFIRM?" : "QUIT";
    const QFont font = look::font(8, 1);
    const QFontMetricsF metrics(font);
    p.setFont(font);
    p.setPen(armed_ ? QColor(Qt::white) : QColor(0xff, 0xd9, 0xd4));
    const qreal w = metrics.horizontalAdvance(label) - 1;
    // Half the cap height below the centre is the baseline that centres capitals vertically.
    p.drawText(QPointF(body.center().x() - w / 2, body.center().y() + metrics.capHeight() / 2),
               label);
  }

  bool armed_ = false;
};

}  // namespace

Keypad::Keypad(Options options, QWidget* parent) : QWidget(parent) {
  installControlAccessibility();
  setAccessibleName("Keypad");
  setAttribute(Qt::WA_NoMousePropagation);
  setFocusPolicy(Qt::NoFocus);
  const int m = FaceButton::kMargin;
  resize(kGridWidth + 2 * m, kQuitTop + kQuitHeight + 2 * m);
  // The key grid and the QUIT button, each with room for its focus outline, and nothing
  // between or beside them: the radio's body there (lamps, microphone, name plate) stays
  // the faceplate's, to drag by.
  setMask(QRegion(0, 0, kGridWidth + 2 * m, kGridHeight + 2 * m) +
          QRegion(0, kQuitTop, kQuitWidth + 2 * m, kQuitHeight + 2 * m));
  // Fallbacks must be in place before quit_ is made below, since QuitArming requires both a timer
  // source and a clock.
  if (!options.timers) {
    ownTimers_ = std::make_unique<QtTimers>();
    options.timers = ownTimers_.get();
  }
  if (!options.clock) {
    ownClock_ = std::make_unique<SteadyClock>();
    options.clock = ownClock_.get();
  }
  for (int i = 0; i < 12; ++i) {
    const char c = kKeyOrder[i];
    auto* key = new KeypadKey(c, this);
    // The column is i % 3 and the row i / 3. For "0", i is 10: column 1, row 3, so its face starts
    // at x = 2 + 60 = 62 and y = 2 + 138 = 140.
    key->place(QRectF(m + (i % 3) * (kKeyW + kGap), m + (i / 3) * (kKeyH + kGap), kKeyW, kKeyH));
    // value_ and events are read through `this` at each press, so handlers assigned after
    // construction work too.
    key->onPress = [this, c] { pressKeypadKey(c, value_, events); };
    keys_[i] = key;
  }
  auto* quit = new QuitButton(this);
  quit->place(QRectF(m, m + kQuitTop, kQuitWidth, kQuitHeight));
  quitButton_ = quit;
  quit_ = std::make_unique<QuitArming>(QuitArming::Options{
      .timers = options.timers,
      .clock = options.clock,
      .quitApp = std::move(options.quitApp),
      .onChange = [this] { showQuitState(); },
  });
  quit->onPress = [this] { quit_->press(); };
}

// Members are destroyed in reverse order of declaration: quit_ goes first, and its destructor can
// still clear a pending timer through ownTimers_. Keep quit_ declared after the timers and the
// clock.
Keypad::~Keypad() = default;

// Disables the buttons one by one, which makes each abort a press in progress. QUIT's arming is
// left as it is and still runs out by its timer.
void Keypad::setDisabled(bool disabled) {
  for (FaceButton* key : keys_) key->setEnabled(!disabled);
  quitButton_->setEnabled(!disabled);
}

// Null for a character that is not on the keypad. The loop stops at 12, short of the string's
// terminator, so '\0' finds nothing either.
FaceButton* Keypad::key(char character) const {
  for (int i = 0; i < 12; ++i) {
    if (kKeyOrder[i] == character) return keys_[i];
  }
  return nullptr;
}

void Keypad::showQuitState() {
  auto* button = static_cast<QuitButton*>(quitButton_);
  const bool armed = quit_->armed();
  // QuitArming also reports changes of busy(), and can report twice for one failed request. Only a
  // real flip of armed() may repaint the button and emit the signal.
  if (armed == button->armed()) return;
  button->setArmed(armed);
  Q_EMIT quitArmedChanged(armed);
}

}  // namespace kestrel::panel
