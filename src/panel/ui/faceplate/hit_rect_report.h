// The radio's outline as the hit rect the shell lets the mouse through around, and the rules
// for when to send it: only a real, changed rectangle, and while hidden never one the user
// could still click, even before the slide has moved the radio.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "panel/ui/faceplate/faceplate_layout.h"

namespace kestrel::panel {

struct HitRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const HitRect&) const = default;
};

// The union of `boxes` (window logical pixels, as laid out after transforms), rounded
// outward to whole pixels. Empty boxes are skipped; none at all gives {0, 0, 0, 0}.
HitRect measureHitRect(const std::vector<layout::Box>& boxes);

// `rect` for the radio drawn at `scale` of its size from the window's top-left corner,
// rounded outward to whole pixels as the measurement is, so it still covers the whole radio.
HitRect scaleHitRect(const HitRect& rect, double scale);

class HitRectReporter {
 public:
  struct Options {
    // The outline pieces where they are now; when none match, the radio's own box.
    std::function<std::vector<layout::Box>()> measureBoxes;
    // The window's inner height.
    std::function<double()> innerHeight;
    std::function<void(const HitRect&)> send;
  };

  explicit HitRectReporter(Options options) : opts_(std::move(options)) {}

  void setHidden(bool hidden) { hidden_ = hidden; }
  // Measures and sends when the rectangle changed.
  void report();
  const std::optional<HitRect>& lastSent() const { return last_; }

 private:
  Options opts_;
  bool hidden_ = false;
  std::optional<HitRect> last_;
};

}  // namespace kestrel::panel
