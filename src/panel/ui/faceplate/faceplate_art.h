// The radio's drawing: the antenna, the chassis with its parts, the glows and the lamps.
// Everything that needs a blur is rendered once into images (per size and device pixel
// ratio) that the faceplate then only copies on each paint.
#pragma once

#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QSize>

namespace kestrel::panel::art {

// The outline pieces by which the radio is dragged, in radio coordinates.
QPainterPath dragShape();

// The static art: drop shadow, antenna, chassis and its parts, collar. `size` in logical
// pixels; the image carries `dpr` as its device pixel ratio.
QImage renderBody(QSize size, qreal dpr);
// The orange ring and glow round the chassis that an emergency adds.
QImage renderEmergencyGlow(QSize size, qreal dpr);
// A soft glow round a circle of `radius` (blur and spread as a box shadow's), drawn centred
// in the returned image.
QImage renderRoundGlow(qreal radius, qreal blur, qreal spread, QColor color, qreal dpr);

// A soft glow round a rounded rectangle of `size` with corner `radius`, drawn centred in the
// returned image.
QImage renderRoundedRectGlow(QSizeF size, qreal radius, qreal blur, QColor color, qreal dpr);

struct Lamps {
  bool tx = false, rx = false, mic = false;
};
// The three lamps in their row; `glows` are the red, green and amber LED glows.
void paintLamps(QPainter& painter, const Lamps& lamps, const QImage glows[3]);

}  // namespace kestrel::panel::art
