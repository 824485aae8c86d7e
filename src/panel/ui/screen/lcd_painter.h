// Paints one rendered screen with the LCD's look: the amber-on-black panel, its top line, body
// and foot, the dot-matrix grid and the glare. Kept apart from the widget so any surface
// (the widget, an image for a test) gets the same drawing.
#pragma once

#include <QFont>
#include <QPainter>
#include <QSize>
#include <QString>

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

// The font of the foot line, and the width of the LCD's lines inside its padding.
QFont lcdFootFont();
qreal lcdLineWidth(QSize size);

// The foot as the LCD shows it in a line `width` wide: the first of its wordings that fits
// uncut, else the shortest (which the drawing then cuts with an ellipsis).
QString shownFoot(const RenderedScreen& screen, qreal width);

}  // namespace kestrel::panel
