// The overlay on a desktop that does not blend translucent windows: its transparent surround
// would show as a black box round the radio, so while no compositing manager runs the window
// is cut down to the radio's outline, following the radio as it slides; when one starts, the
// window gets its whole shape back and the surround blends as drawn.
#pragma once

#include <QObject>
#include <QPainterPath>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "shell/platform/window_shaper.h"

namespace kestrel::shell {

class OverlayShape : public QObject {
  Q_OBJECT

 public:
  // `outline`: what the window shows, in its logical coordinates; empty shows nothing.
  OverlayShape(QWidget& window, WindowShaper& shaper, std::function<QPainterPath()> outline);

  // Brings the window's shape up to date; call whenever the outline changes.
  void refresh();

  // The outline's pixels in a window of `size` logical points at `devicePixelRatio`.
  static std::vector<PixelRect> pixelsOf(const QPainterPath& outline, QSize size,
                                         qreal devicePixelRatio);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget& window_;
  WindowShaper& shaper_;
  std::function<QPainterPath()> outline_;
  // What the native window shows now: none its whole, else the cut; and which window that is.
  std::optional<std::vector<PixelRect>> cut_;
  std::uintptr_t cutWindow_ = 0;
  bool reported_ = false;  // a failed cut is said once, not at every frame of a slide
};

}  // namespace kestrel::shell
