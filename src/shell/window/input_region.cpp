#include "shell/window/input_region.h"

#include <algorithm>
#include <cmath>

namespace kestrel::shell {
namespace {

// The first whole pixel at or after `edge`, kept inside [0, limit]. A pixel u is inside
// when left <= u < right, so both edges round up.
double pixelEdge(double edge, uint32_t limit) {
  return std::clamp(std::ceil(edge), 0.0, static_cast<double>(limit));
}

}  // namespace

InputRegion input_region(std::optional<HitRect> rect, double scale, PhysicalSize inner) {
  if (!rect) return InputRegion::whole();
  const double left = rect->x * scale;
  const double top = rect->y * scale;
  const double right = rect->width * scale + left;
  const double bottom = rect->height * scale + top;
  // A number that is not one puts every pixel outside, as in the cursor rule.
  if (std::isnan(left) || std::isnan(top) || std::isnan(right) || std::isnan(bottom)) {
    return InputRegion::nothing();
  }
  const double x0 = pixelEdge(left, inner.width), x1 = pixelEdge(right, inner.width);
  const double y0 = pixelEdge(top, inner.height), y1 = pixelEdge(bottom, inner.height);
  if (x1 <= x0 || y1 <= y0) return InputRegion::nothing();
  return {.kind = InputRegion::Kind::Rect,
          .x = static_cast<int32_t>(x0),
          .y = static_cast<int32_t>(y0),
          .width = static_cast<uint32_t>(x1 - x0),
          .height = static_cast<uint32_t>(y1 - y0)};
}

}  // namespace kestrel::shell
