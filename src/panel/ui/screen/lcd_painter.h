// Paints one rendered screen with the LCD's look: the amber-on-black panel, its top line, body
// and foot, the dot-matrix grid and the glare. Kept apart from the widget so any surface
// (the widget, an image for a test) gets the same drawing.
#pragma once

#include <QPainter>
#include <QSize>

#include "panel/ui/screen/render_screen.h"

namespace kestrel::panel {

// Opacity of the blinking parts at the moment painted (1 when they do not blink).
struct LcdBlinkOpacity {
  double body = 1;
  double foot = 1;
  double flag = 1;
};

// Fills the rectangle (0, 0, size) in the painter's logical coordinates. `devicePixelRatio`
// sets the resolution of the glow layer; pass the target's ratio.
void paintLcd(QPainter& painter, QSize size, const RenderedScreen& screen,
              const LcdBlinkOpacity& blink, qreal devicePixelRatio);

}  // namespace kestrel::panel
