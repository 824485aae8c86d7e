// A button on the radio's face, with the rules every front-panel control shares: it acts on
// the press (pointer down, or Enter or Space from the keyboard, never on auto-repeat), it
// keeps its presses from reaching the faceplate (so a press never drags the window), it shows
// keyboard focus with a thin amber outline just outside its face, and while disabled it is
// dimmed and deaf.
#pragma once

#include <QAbstractButton>
#include <functional>

namespace kestrel::panel {

class FaceButton : public QAbstractButton {
  Q_OBJECT

 public:
  // Room round the face for the focus outline (1 px wide, 1 px outside the edge).
  static constexpr int kMargin = 2;

  FaceButton(const QString& accessibleName, QWidget* parent);

  // Puts the face at `face` in the parent's coordinates; the widget takes its margin round it.
  void place(const QRectF& face);
  // The face, in the widget's coordinates.
  QRectF face() const;
  bool focusShown() const { return focusShown_; }

  // A press and its release at once: how assistive technology operates a button, so that a
  // hold control (the emergency button) sees a tap and never a press left hanging.
  void tap();

  std::function<void()> onPress;
  // The release of a press, for the one control that cares (the emergency hold).
  std::function<void()> onRelease;
  // A press that went away undecided: focus lost or the button hidden.
  std::function<void()> onAbort;

 protected:
  // Paints the face; the painter is already dimmed when disabled.
  virtual void paintFace(QPainter& painter, const QRectF& face) = 0;
  // Whether the face covers the point (widget coordinates); round buttons narrow it.
  bool hitButton(const QPoint& pos) const override;
  // What the focus outline goes round, and how round its corners are: round buttons give
  // their circle.
  virtual QRectF focusRect() const { return face(); }
  virtual qreal focusRadius() const { return 4; }

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
  // Presses are the control's to interpret: the checked state mirrors an input only.
  void nextCheckState() override {}
  void checkStateSet() override {}

 private:
  void press();
  void release();
  void abort();

  bool focusShown_ = false;
  bool keyDown_ = false;
};

// Draws the keyboard focus outline round `face`.
void paintFocusOutline(QPainter& painter, const QRectF& face, qreal radius);

}  // namespace kestrel::panel
