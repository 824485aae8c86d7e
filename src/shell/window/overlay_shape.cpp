#include "shell/window/overlay_shape.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QWindow>
#include <algorithm>
#include <vector>

namespace kestrel::shell {

OverlayShape::OverlayShape(QWidget& window, CompositingWatch& compositing,
                           std::function<QPainterPath()> outline)
    : window_(window), compositing_(compositing), outline_(std::move(outline)) {
  window_.installEventFilter(this);
  compositing_.watch([this] { refresh(); });
}

QRegion OverlayShape::regionOf(const QPainterPath& outline, QSize size) {
  if (outline.isEmpty() || size.isEmpty()) return {};
  // Drawn as the window's pixels are, so the cut follows the painted edge; without
  // antialiasing, since a pixel is either in the shape or out of it.
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.fillPath(outline, Qt::black);
  }
  // Each row's runs of drawn pixels; a row with the same runs as the one above only makes
  // that band taller, so a plain body costs a handful of rectangles.
  std::vector<QRect> rects;
  size_t bandStart = 0;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    std::vector<QRect> runs;
    for (int x = 0; x < image.width();) {
      if (qAlpha(row[x]) == 0) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < image.width() && qAlpha(row[x]) != 0) ++x;
      runs.emplace_back(start, y, x - start, 1);
    }
    const bool continuesBand =
        !runs.empty() && rects.size() - bandStart == runs.size() &&
        rects[bandStart].bottom() + 1 == y &&
        std::equal(runs.begin(), runs.end(), rects.begin() + static_cast<std::ptrdiff_t>(bandStart),
                   [](const QRect& a, const QRect& b) {
                     return a.left() == b.left() && a.width() == b.width();
                   });
    if (continuesBand) {
      for (size_t i = bandStart; i < rects.size(); ++i) rects[i].setHeight(rects[i].height() + 1);
    } else {
      bandStart = rects.size();
      rects.insert(rects.end(), runs.begin(), runs.end());
    }
  }
  // Bands from the top, runs from the left, none overlapping: the form setRects takes.
  QRegion region;
  region.setRects(rects.data(), static_cast<int>(rects.size()));
  return region;
}

void OverlayShape::refresh() {
  QWindow* window = window_.windowHandle();
  if (!window) return;
  if (compositing_.compositing()) {
    if (!window->mask().isEmpty()) window->setMask(QRegion());
    return;
  }
  QRegion region = regionOf(outline_(), window_.size());
  // An empty mask means the whole window; nothing at all is a pixel outside it.
  if (region.isEmpty()) region = QRegion(-1, -1, 1, 1);
  if (window->mask() != region) window->setMask(region);
}

bool OverlayShape::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_) {
    switch (event->type()) {
      case QEvent::WinIdChange:
      case QEvent::Show:
      case QEvent::Resize:
        refresh();
        break;
      default:
        break;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kestrel::shell
