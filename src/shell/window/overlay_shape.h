// The overlay on a desktop that does not blend translucent windows: its transparent surround
// would show as a black box round the radio, so while no compositing manager runs the window
// is cut down to the radio's outline, following the radio as it slides; when one starts, the
// window gets its whole shape back and the surround blends as drawn.
#pragma once

#include <QObject>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>
#include <functional>

#include "shell/platform/compositing_watch.h"

namespace kestrel::shell {

class OverlayShape : public QObject {
  Q_OBJECT

 public:
  // `outline`: what the window shows, in its coordinates; empty shows nothing.
  OverlayShape(QWidget& window, CompositingWatch& compositing,
               std::function<QPainterPath()> outline);

  // Brings the window's shape up to date; call whenever the outline changes.
  void refresh();

  // The pixels of a window of `size` that `outline` covers.
  static QRegion regionOf(const QPainterPath& outline, QSize size);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget& window_;
  CompositingWatch& compositing_;
  std::function<QPainterPath()> outline_;
};

}  // namespace kestrel::shell
