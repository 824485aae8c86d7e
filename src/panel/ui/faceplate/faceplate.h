// Faceplate: the handheld radio that is the whole visible overlay. It draws the radio, holds
// the LCD and the controls at their places, lights the lamps and the emergency glow, drags
// the window by the radio's body, slides the radio out of view while hidden, and reports the
// radio's outline to the shell as the hit rect.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "panel/ui/faceplate/faceplate_art.h"
#include "panel/ui/faceplate/hit_rect_report.h"
#include "seam/window_dragger.h"

namespace kestrel::panel {

class EmergencyButton;

class Faceplate : public QWidget {
  Q_OBJECT

 public:
  // The slide out of view and back.
  static constexpr int kSlideMs = 220;
  // One rise and fall of the emergency button's glow.
  static constexpr int kPulseMs = 900;
  // The armed QUIT button's red glow.
  static constexpr qreal kQuitGlowBlur = 8;

  struct Options {
    // Sends the hit rect to the shell; none: nothing is sent.
    std::function<void(const HitRect&)> setHitRect;
    // Moves the window; none: the window manager's move, else the window follows the pointer.
    WindowDragger* dragger = nullptr;
    // Reduced motion as a fixed answer; none: ask the desktop at each change.
    std::optional<bool> reducedMotion;
  };

  struct Elements {
    QWidget* screen = nullptr;
    QWidget* keypad = nullptr;
    QWidget* knobs = nullptr;
    QWidget* ptt = nullptr;
    EmergencyButton* emergency = nullptr;
    QWidget* nav = nullptr;
  };

  struct Flags {
    bool hidden = false;
    bool micLive = false;
    bool txActive = false;
    bool rxActive = false;
    bool emergencyActive = false;
    bool operator==(const Flags&) const = default;
  };

  explicit Faceplate(Options options, QWidget* parent = nullptr);
  ~Faceplate() override;

  // Takes the elements in and puts each in its hotspot.
  void setElements(const Elements& elements);
  void setFlags(const Flags& flags);
  const Flags& flags() const { return flags_; }

  // The page was resized: the faceplate covers it, and a hidden radio stays below it.
  void fitPage(QSize size);

  // The radio's offset from its place: 0 shown, the page's height once hidden.
  int slideOffset() const { return y(); }
  bool sliding() const { return slide_.state() == QAbstractAnimation::Running; }
  const std::optional<HitRect>& lastHitRect() const { return reporter_.lastSent(); }

  // The radio's outline in the faceplate's own coordinates: body, whip, tip and collar.
  const QPainterPath& outline() const { return dragShape_; }

  // A press and release on the screen (the screen keeps its presses: it never drags).
  std::function<void()> onScreenClick;

 Q_SIGNALS:
  // The outline moved within the window (the slide) or was shown or hidden.
  void outlineMoved();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::vector<layout::Box> outlineOnScreen() const;
  bool screenPressed_ = false;
  int pageHeight() const;
  bool reducedMotion() const;
  void slideTo(int offset);
  void updatePulse();
  QRectF emergencyGlowRect() const;
  QRectF quitGlowRect() const;
  void ensureArt(qreal dpr);

  Options opts_;
  std::unique_ptr<WindowDragger> ownDragger_;
  Elements elements_;
  Flags flags_;
  HitRectReporter reporter_;
  bool shownOnce_ = false;

  QVariantAnimation slide_;
  QTimer pulse_;
  QElapsedTimer pulseClock_;

  QPainterPath dragShape_;
  std::optional<QPoint> pressGlobal_;
  bool dragging_ = false;
  bool quitArmed_ = false;

  qreal artDpr_ = 0;
  QSize artSize_;
  QImage body_, emergencyGlow_, capGlow_, quitGlow_;
  QImage lampGlows_[3];
};

}  // namespace kestrel::panel
