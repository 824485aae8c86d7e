// The panel's shared look: its palette and its monospaced font.
#pragma once

#include <QColor>
#include <QFont>

namespace kestrel::panel::look {

inline const QColor AMBER(0xff, 0xb3, 0x2b);
inline const QColor AMBER_DIM(0x8a, 0x5c, 0x12);
inline const QColor LCD_BG(0x0b, 0x08, 0x05);
inline const QColor ORANGE(0xff, 0x6a, 0x12);
inline const QColor ORANGE_HI(0xff, 0xa0, 0x4a);
inline const QColor RED(0xff, 0x3b, 0x30);
inline const QColor GREEN(0x35, 0xd0, 0x7f);

// The panel's font list, first available wins; the platform's fixed font stands in for the
// generic "ui-monospace", and the style hint for "monospace".
QFont font(qreal pixelSize, qreal letterSpacing = 0);

// A colour given as #rrggbb with an alpha in [0, 1].
inline QColor withAlpha(QColor c, qreal alpha) {
  c.setAlphaF(static_cast<float>(alpha));
  return c;
}

}  // namespace kestrel::panel::look
