#include "panel/ui/faceplate/hit_rect_report.h"

#include <algorithm>
#include <cmath>

namespace kestrel::panel {

HitRect measureHitRect(const std::vector<layout::Box>& boxes) {
  bool any = false;
  double left = 0, top = 0, right = 0, bottom = 0;
  for (const layout::Box& box : boxes) {
    if (box.width <= 0 || box.height <= 0) continue;
    left = any ? std::min(left, box.x) : box.x;
    top = any ? std::min(top, box.y) : box.y;
    right = any ? std::max(right, box.right()) : box.right();
    bottom = any ? std::max(bottom, box.bottom()) : box.bottom();
    any = true;
  }
  if (!any) return {};
  const int x = static_cast<int>(std::floor(left));
  const int y = static_cast<int>(std::floor(top));
  return {x, y, static_cast<int>(std::ceil(right)) - x, static_cast<int>(std::ceil(bottom)) - y};
}

HitRect scaleHitRect(const HitRect& rect, double scale) {
  if (scale == 1) return rect;
  // Edges that land on a whole pixel stay there despite the rounding of the product, so a
  // radio slid just below the window stays below it.
  constexpr double kSlack = 1e-9;
  const int left = static_cast<int>(std::floor(rect.x * scale + kSlack));
  const int top = static_cast<int>(std::floor(rect.y * scale + kSlack));
  const int right = static_cast<int>(std::ceil((rect.x + rect.width) * scale - kSlack));
  const int bottom = static_cast<int>(std::ceil((rect.y + rect.height) * scale - kSlack));
  return {left, top, right - left, bottom - top};
}

void HitRectReporter::report() {
  HitRect rect =
      measureHitRect(opts_.measureBoxes ? opts_.measureBoxes() : std::vector<layout::Box>{});
  // Before layout there is nothing to report.
  if (rect.width <= 0 || rect.height <= 0) return;
  // The slide has not moved the radio yet, but clicks must already pass where it was.
  if (hidden_ && opts_.innerHeight) {
    rect.y = std::max(rect.y, static_cast<int>(std::ceil(opts_.innerHeight())));
  }
  if (last_ == rect) return;
  last_ = rect;
  if (opts_.send) opts_.send(rect);
}

}  // namespace kestrel::panel
