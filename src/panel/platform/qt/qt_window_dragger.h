// The window manager's interactive move when it offers one; otherwise the window follows the
// global pointer itself until the button comes up.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include "seam/window_dragger.h"

namespace kestrel::panel {

class QtWindowDragger : public QObject, public WindowDragger {
  Q_OBJECT

 public:
  // `widget` is any widget inside the window to move.
  explicit QtWindowDragger(QWidget* widget);
  ~QtWindowDragger() override;

  void startDrag(int pressGlobalX, int pressGlobalY) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void stopFollowing();

  QPointer<QWidget> widget_;
  bool following_ = false;
  QPoint grabOffset_;  // from the window's position to the pointer
};

}  // namespace kestrel::panel
