// EmergencyButton: raises an emergency on a press (at release, or after a full hold) and
// cancels an active one only after a full hold, showing the hold on a ring round its cap.
#pragma once

#include <QTimer>
#include <memory>

#include "panel/platform/timers.h"
#include "panel/ui/controls/buttons/emergency_hold.h"
#include "panel/ui/controls/face_button.h"

namespace kestrel::panel {

class EmergencyButton : public FaceButton {
  Q_OBJECT

 public:
  struct Options {
    const MonotonicClock* clock = nullptr;  // none: the steady clock
  };

  explicit EmergencyButton(QWidget* parent = nullptr) : EmergencyButton(Options{}, parent) {}
  EmergencyButton(Options options, QWidget* parent);
  ~EmergencyButton() override;

  void setActive(bool active);
  bool active() const { return isChecked(); }
  double progress() const { return hold_->progress(); }

  std::function<void()> onActivate;
  std::function<void()> onCancel;

  // The cap in the widget's coordinates (its glow is the faceplate's to draw).
  QRectF capRect() const;

 protected:
  void paintFace(QPainter& painter, const QRectF& face) override;
  // Keyboard focus shows round the cap.
  QRectF focusRect() const override { return capRect(); }
  qreal focusRadius() const override { return capRect().width() / 2; }
  void changeEvent(QEvent* event) override;

 private:
  void frame();

  std::unique_ptr<MonotonicClock> ownClock_;
  std::unique_ptr<EmergencyHold> hold_;
  // Display frames while a hold runs, and only then.
  QTimer frames_;
};

}  // namespace kestrel::panel
