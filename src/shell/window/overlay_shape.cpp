#include "shell/window/overlay_shape.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "common/diagnostics.h"

namespace kestrel::shell {

OverlayShape::OverlayShape(QWidget& window, WindowShaper& shaper,
                           std::function<QPainterPath()> outline)
    : window_(window), shaper_(shaper), outline_(std::move(outline)) {
  window_.installEventFilter(this);
  shaper_.watchCompositing([this] { refresh(); });
}

std::vector<PixelRect> OverlayShape::pixelsOf(const QPainterPath& outline, QSize size,
                                              qreal devicePixelRatio) {
  if (outline.isEmpty() || size.isEmpty()) return {};
  // Drawn as the window's pixels are, so the cut follows the painted edge; without
  // antialiasing, since a pixel is either in the shape or out of it.
  QImage image(static_cast<int>(std::ceil(size.width() * devicePixelRatio)),
               static_cast<int>(std::ceil(size.height() * devicePixelRatio)),
               QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.scale(devicePixelRatio, devicePixelRatio);
    painter.fillPath(outline, Qt::black);
  }
  // Each row's runs of drawn pixels; a row with the same runs as the one above only makes
  // that band of rectangles taller, so a plain body costs a handful of rectangles.
  std::vector<PixelRect> rects;
  size_t bandStart = 0;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    std::vector<PixelRect> runs;
    for (int x = 0; x < image.width();) {
      if (qAlpha(row[x]) == 0) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < image.width() && qAlpha(row[x]) != 0) ++x;
      runs.push_back({start, y, x - start, 1});
    }
    const bool continuesBand =
        !runs.empty() && rects.size() - bandStart == runs.size() &&
        rects[bandStart].y + rects[bandStart].height == y &&
        std::equal(runs.begin(), runs.end(), rects.begin() + static_cast<std::ptrdiff_t>(bandStart),
                   [](const PixelRect& a, const PixelRect& b) {
                     return a.x == b.x && a.width == b.width;
                   });
    if (continuesBand) {
      for (size_t i = bandStart; i < rects.size(); ++i) ++rects[i].height;
    } else {
      bandStart = rects.size();
      rects.insert(rects.end(), runs.begin(), runs.end());
    }
  }
  return rects;
}

void OverlayShape::refresh() {
  if (!window_.testAttribute(Qt::WA_WState_Created)) return;
  const auto window = static_cast<std::uintptr_t>(window_.winId());
  if (window != cutWindow_) cut_.reset();  // a new native window starts whole

  Result<void> done;
  if (shaper_.compositing()) {
    if (!cut_) return;
    done = shaper_.uncut(window);
    cut_.reset();
  } else {
    auto pixels = pixelsOf(outline_(), window_.size(), window_.devicePixelRatioF());
    if (cut_ == pixels) return;
    done = shaper_.cut(window, pixels);
    cut_ = std::move(pixels);
  }
  cutWindow_ = window;
  if (!done && !reported_) {
    reported_ = true;
    diag("window", "cutting the overlay to the radio's outline failed", done.error());
  }
}

bool OverlayShape::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_) {
    switch (event->type()) {
      case QEvent::WinIdChange:
      case QEvent::Show:
      case QEvent::Resize:
      case QEvent::ScreenChangeInternal:
        refresh();
        break;
      default:
        break;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kestrel::shell
