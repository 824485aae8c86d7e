/*
 * Draws the radio's body, glows and lamps, and supplies the outline by which it is dragged. The
 * render functions return transparent images that the faceplate keeps until its size or pixel
 * ratio changes, while paintLamps paints straight onto the caller's painter. Shadows and glows go
 * through paintShadow, which draws a shape as a mask, blurs it with blurAlpha, tints it and lays
 * it on the target. The chassis, whip and collar shapes serve both the painting and dragShape, so
 * the grabbed area matches the drawn one. No state is kept between calls.
 */
#include "panel/ui/faceplate/faceplate_art.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPathStroker>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <vector>

#include "panel/ui/faceplate/faceplate_layout.h"
#include "panel/ui/panel_look.h"

namespace kestrel::panel::art {
namespace {

QRectF rectOf(const layout::Box& b) {
  return QRectF(b.x, b.y, b.width, b.height);
}

// Splits 0xRRGGBB into its bytes: 0xff6a12 becomes 255, 106, 18. Alpha runs from 0 to 1.
QColor rgb(unsigned hex, qreal alpha = 1) {
  QColor c((hex >> 16) & 0xff, (hex >> 8) & 0xff, hex & 0xff);
  c.setAlphaF(static_cast<float>(alpha));
  return c;
}

// A rounded rectangle with its own radius at the top and at the bottom.
QPainterPath roundedRect(const QRectF& r, qreal top, qreal bottom) {
  QPainterPath p;
  p.moveTo(r.left() + top, r.top());
  p.lineTo(r.right() - top, r.top());
  // Qt measures arc angles counterclockwise from three o'clock, so a start of 90 with a sweep of
  // -90 runs clockwise from the top to the right side. Each arc starts where the line before it
  // ended; otherwise arcTo would add a joining line.
  p.arcTo(QRectF(r.right() - 2 * top, r.top(), 2 * top, 2 * top), 90, -90);
  p.lineTo(r.right(), r.bottom() - bottom);
  p.arcTo(QRectF(r.right() - 2 * bottom, r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 0, -90);
  p.lineTo(r.left() + bottom, r.bottom());
  p.arcTo(QRectF(r.left(), r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 270, -90);
  p.lineTo(r.left(), r.top() + top);
  p.arcTo(QRectF(r.left(), r.top(), 2 * top, 2 * top), 180, -90);
  p.closeSubpath();
  return p;
}

QPainterPath chassisShape() {
  return roundedRect(rectOf(layout::CHASSIS), 15, 12);
}

QPainterPath whipShape() {
  const QRectF r = rectOf(layout::ANTENNA_WHIP);
  QPolygonF poly;
  // A trapezoid: the top edge spans 0.32 to 0.68 of the width, the base all of it. The points run
  // clockwise, like the other outlines, which dragShape needs.
  poly << QPointF(r.left() + r.width() * 0.32, r.top())
       << QPointF(r.left() + r.width() * 0.68, r.top()) << r.bottomRight() << r.bottomLeft();
  QPainterPath p;
  p.addPolygon(poly);
  p.closeSubpath();
  return p;
}

QPainterPath collarShape() {
  return roundedRect(rectOf(layout::ANTENNA_COLLAR), 6, 4);
}

// `size` is in logical pixels: 100 x 50 at a ratio of 1.5 allocates 150 x 75, and painters on the
// image still work in 100 x 50. The fill is needed because a new QImage holds uninitialised
// pixels.
QImage newImage(QSize size, qreal dpr) {
  QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  return image;
}

// Three box passes per direction approximate the Gaussian of a CSS blur of `radius` px.
void blurAlpha(QImage& image, qreal radius) {
  const int w = image.width(), h = image.height();
  // Half the box width in device pixels. Three passes of width 2r + 1 have a variance of r(r + 1),
  // so the deviation is close to r, half the blur radius as in CSS. A blur of 30 at ratio 2 gives
  // r = 30 and a 61-pixel box. The minimum of 1 means that even a tiny blur softens.
  const int r = std::max(1, static_cast<int>(std::lround(radius * image.devicePixelRatio() / 2)));
  // Floats keep the fractions through six passes; rounding to bytes after each would add up to
  // visible steps.
  std::vector<float> a(size_t(w) * h), tmp(a.size());
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x) a[size_t(y) * w + x] = qAlpha(line[x]);
  }
  // Averages along `lines` runs of `count` pixels with a sliding sum, so the cost does not grow
  // with the radius. `stride` steps along a run and `lineStride` from one run to the next, which
  // lets the same code serve rows and columns.
  auto pass = [&](int count, int stride, int lines, int lineStride) {
    for (int l = 0; l < lines; ++l) {
      const size_t base = size_t(l) * lineStride;
      float sum = 0;
      const float norm = 1.0f / (2 * r + 1);
      // The window around pixel 0. Pixels beyond the image count as zero while the divisor stays
      // 2r + 1, so the blur fades towards the borders. With r = 1, the run 0 0 255 0 0 becomes 0
      // 85 85 85 0.
      for (int i = -r; i <= r; ++i) {
        if (i >= 0 && i < count) sum += a[base + size_t(i) * stride];
      }
      for (int i = 0; i < count; ++i) {
        // Results wait in `tmp` because the sum must later subtract the original value of a pixel
        // r places back.
        tmp[base + size_t(i) * stride] = sum * norm;
        const int out = i - r, in = i + r + 1;
        if (out >= 0) sum -= a[base + size_t(out) * stride];
        if (in < count) sum += a[base + size_t(in) * stride];
      }
      for (int i = 0; i < count; ++i) a[base + size_t(i) * stride] = tmp[base + size_t(i) * stride];
    }
  };
  for (int i = 0; i < 3; ++i) {
    pass(w, 1, h, w);
    pass(h, w, w, 1);
  }
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) {
      // Adding 0.5 rounds to nearest; the clamp catches small drift of the running sum past 0 or
      // 255.
      const int alpha = std::clamp(static_cast<int>(a[size_t(y) * w + x] + 0.5f), 0, 255);
      // Black is valid premultiplied colour at every alpha. The real colour comes afterwards in
      // paintShadow.
      line[x] = qRgba(0, 0, 0, alpha);
    }
  }
}

// A box shadow of `shape`: grown by `spread`, blurred, in `color`, moved by `offset`.
void paintShadow(QImage& target, const QPainterPath& shape, QPointF offset, qreal blur,
                 qreal spread, QColor color) {
  // Back to logical size, because newImage multiplies by the ratio again.
  QImage mask = newImage(target.size() / target.devicePixelRatio(), target.devicePixelRatio());
  {
    // This painter must end with its block, before blurAlpha rewrites the pixels.
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(offset);
    // The pen straddles the outline, so half its width falls outside: a spread of 3 needs a 6 px
    // pen to grow the shape by 3.
    p.setPen(spread > 0 ? QPen(Qt::black, 2 * spread, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)
                        : QPen(Qt::NoPen));
    p.setBrush(Qt::black);
    p.drawPath(shape);
  }
  // Zero must skip the blur, as blurAlpha never goes below r = 1 and would soften the crisp ring
  // in renderEmergencyGlow.
  if (blur > 0) blurAlpha(mask, blur);
  {
    QPainter p(&mask);
    // SourceIn keeps the fill's colour and multiplies its alpha by the mask's.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRectF(QPointF(0, 0), QSizeF(mask.size()) / mask.devicePixelRatio()), color);
  }
  QPainter p(&target);
  p.drawImage(QPointF(0, 0), mask);
}

void paintAntenna(QPainter& p) {
  const QRectF whip = rectOf(layout::ANTENNA_WHIP);
  QLinearGradient g(whip.topLeft(), whip.topRight());
  g.setColorAt(0, rgb(0x050607));
  g.setColorAt(0.22, rgb(0x191c1f));
  g.setColorAt(0.42, rgb(0x2f343a));
  g.setColorAt(0.66, rgb(0x1d2124));
  g.setColorAt(0.88, rgb(0x0a0b0d));
  g.setColorAt(1, rgb(0x030405));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawPath(whipShape());

  const QRectF tip = rectOf(layout::ANTENNA_TIP);
  QRadialGradient t(tip.center(), tip.width() * 0.7, tip.topLeft() + QPointF(1.5, 1.5));
  t.setColorAt(0, rgb(0x35393e));
  t.setColorAt(0.7, rgb(0x101214));
  t.setColorAt(1, rgb(0x050607));
  p.setBrush(t);
  p.drawEllipse(tip);
}

// Repeating horizontal stripes: `a` for `aPx`, then `b` for `bPx`.
void stripes(QPainter& p, const QRectF& r, QColor a, qreal aPx, QColor b, qreal bPx) {
  p.fillRect(r, b);
  // The two heights must add up to more than zero or the loop never ends. The last `a` stripe is
  // cut at the bottom edge.
  for (qreal y = r.top(); y < r.bottom(); y += aPx + bPx) {
    p.fillRect(QRectF(r.left(), y, r.width(), std::min(aPx, r.bottom() - y)), a);
  }
}

// Fakes an inner shadow with outlines that sink half a pixel at a time and fade: depth 3 and alpha
// 150 give 150, 100, 50. The clip hides the lower edge's lines, so the shade gathers at the top.
void insetShadow(QPainter& p, const QPainterPath& shape, qreal depth, int alpha) {
  p.save();
  // This replaces the caller's clip until restore, so `shape` must lie within that clip.
  p.setClipPath(shape);
  p.setBrush(Qt::NoBrush);
  for (int i = 0; i < depth; ++i) {
    p.setPen(QPen(QColor(0, 0, 0, alpha * (depth - i) / depth), 1));
    p.drawPath(shape.translated(0, 0.5 + i * 0.5));
  }
  p.restore();
}

void paintScrew(QPainter& p, QPointF topLeft) {
  const QRectF r(topLeft, QSizeF(7, 7));
  QRadialGradient g(r.center(), 4, r.topLeft() + QPointF(2, 2));
  g.setColorAt(0, rgb(0x4a4f55));
  g.setColorAt(1, rgb(0x1d2024));
  p.setBrush(g);
  p.setPen(QPen(rgb(0x000000, 0.6), 0.8));
  p.drawEllipse(r.adjusted(0.4, 0.4, -0.4, -0.4));
  p.setPen(QPen(rgb(0x0a0b0c, 0.9), 1.2));
  p.drawLine(QPointF(r.center().x(), r.top() + 1.5), QPointF(r.center().x(), r.bottom() - 1.5));
}

void paintGrip(QPainter& p, const QRectF& r, bool left) {
  // Rounded 4 px on the inner corners only: the outer side runs on past the chassis' edge.
  QPainterPath inner;
  // The left grip, 0 to 8, is widened to start at -4, which puts its outer rounded corners outside
  // `r`, where the clip removes them.
  inner.addRoundedRect(r.adjusted(left ? -4 : 0, 0, left ? 0 : 4, 0), 4, 4);
  p.save();
  // Replaces the chassis clip until restore, so a grip must sit on the straight part of the side,
  // clear of the rounded corners.
  p.setClipRect(r);
  p.setClipPath(inner, Qt::IntersectClip);
  p.setOpacity(0.75);
  stripes(p, r, rgb(0x40464d), 1, rgb(0x111316), 3);
  p.restore();
}

void paintChassis(QPainter& p) {
  const QRectF c = rectOf(layout::CHASSIS);
  const QPainterPath shape = chassisShape();
  QLinearGradient g(c.topLeft(), c.bottomLeft());
  g.setColorAt(0, rgb(0x3c4249));
  g.setColorAt(0.04, rgb(0x2b3037));
  g.setColorAt(0.14, rgb(0x23272c));
  g.setColorAt(0.58, rgb(0x1b1e22));
  g.setColorAt(0.88, rgb(0x131518));
  g.setColorAt(1, rgb(0x0d0f11));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawPath(shape);

  p.save();
  // Set before the translation because `shape` is in page coordinates. From the translation on,
  // positions count from the chassis' top left corner and assume it is 220 x 520; a change to
  // layout::CHASSIS needs them changed too.
  p.setClipPath(shape);
  p.translate(c.topLeft());
  // Top deck and the seam under it.
  QLinearGradient deck(0, 0, 0, 66);
  deck.setColorAt(0, rgb(0x454b52));
  deck.setColorAt(0.34, rgb(0x363b42));
  deck.setColorAt(0.74, rgb(0x2b3037));
  deck.setColorAt(1, rgb(0x22262b));
  p.fillRect(QRectF(0, 0, 220, 66), deck);
  p.fillRect(QRectF(0, 0, 220, 1), rgb(0xffffff, 0.16));
  p.fillRect(QRectF(0, 66, 220, 1), rgb(0x000000, 0.75));
  p.fillRect(QRectF(0, 67, 220, 1), rgb(0xffffff, 0.06));

  // Speaker grille.
  const QRectF grille(40, 74, 140, 28);
  QPainterPath grilleShape;
  grilleShape.addRoundedRect(grille, 5, 5);
  p.save();
  p.setClipPath(grilleShape, Qt::IntersectClip);
  stripes(p, grille, rgb(0x0a0c0e), 2, rgb(0x2b3036), 3);
  p.restore();
  insetShadow(p, grilleShape, 3, 150);

  // Screen bezel.
  const QRectF bezel(20, 106, 180, 116);
  QPainterPath bezelShape;
  bezelShape.addRoundedRect(bezel, 8, 8);
  QLinearGradient b(bezel.topLeft(), bezel.bottomLeft());
  b.setColorAt(0, rgb(0x0c0e10));
  b.setColorAt(0.55, rgb(0x16191c));
  b.setColorAt(1, rgb(0x1d2125));
  p.setBrush(b);
  p.drawPath(bezelShape);
  insetShadow(p, bezelShape, 5, 200);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(rgb(0xffffff, 0.06), 1));
  // Half a pixel outward puts the 1 px line just outside the bezel, and the radius grows from 8 to
  // 8.5 to stay parallel.
  p.drawRoundedRect(bezel.adjusted(-0.5, -0.5, 0.5, 0.5), 8.5, 8.5);
  p.setPen(Qt::NoPen);

  paintGrip(p, QRectF(0, 306, 8, 146), true);
  paintGrip(p, QRectF(212, 120, 8, 332), false);

  // Microphone port: a grid of round holes.
  const QRectF mic(96, 474, 28, 8);
  QPainterPath micShape;
  micShape.addRoundedRect(mic, 4, 4);
  p.setBrush(rgb(0x0a0c0e));
  p.drawPath(micShape);
  p.save();
  p.setClipPath(micShape, Qt::IntersectClip);
  p.setBrush(rgb(0x26292d));
  // Centres start 2 px in and step by 4: x from 98 to 122 and y at 476 and 480, so two rows of
  // seven holes.
  for (qreal y = mic.top() + 2; y < mic.bottom(); y += 4) {
    for (qreal x = mic.left() + 2; x < mic.right(); x += 4) p.drawEllipse(QPointF(x, y), 1, 1);
  }
  p.restore();
  insetShadow(p, micShape, 2, 160);

  // Name plate.
  const QRectF plate(98, 490, 88, 16);
  QLinearGradient pl(plate.topLeft(), plate.bottomLeft());
  pl.setColorAt(0, rgb(0x2c3137));
  pl.setColorAt(1, rgb(0x191c20));
  p.setBrush(pl);
  p.drawRoundedRect(plate, 3, 3);
  p.fillRect(QRectF(plate.left() + 2, plate.top() + 0.5, plate.width() - 4, 1),
             rgb(0xffffff, 0.10));
  p.fillRect(QRectF(plate.left() + 2, plate.bottom() - 1.5, plate.width() - 4, 1),
             rgb(0x000000, 0.45));

  // paintScrew leaves its pen and brush set. The steps after it use fillRect, which ignores both.
  for (QPointF at : {QPointF(8, 54), QPointF(205, 54), QPointF(8, 470), QPointF(205, 470)}) {
    paintScrew(p, at);
  }

  // Edges: a light top, a faint light left, a dark right and a dark bottom.
  p.fillRect(QRectF(15, 0, 190, 1), rgb(0xffffff, 0.22));
  // The edge lines stop where the corners of chassisShape begin: 15 px from the ends at the top
  // and sides, 12 px at the bottom.
  p.fillRect(QRectF(0, 15, 1, 490), rgb(0xffffff, 0.06));
  p.fillRect(QRectF(219, 15, 1, 490), rgb(0x000000, 0.35));
  p.fillRect(QRectF(12, 518, 196, 2), rgb(0x000000, 0.45));

  // Side shading over everything.
  QLinearGradient side(0, 0, 220, 0);
  side.setColorAt(0, rgb(0x000000, 0.45));
  side.setColorAt(0.09, rgb(0xffffff, 0.11));
  side.setColorAt(0.26, rgb(0xffffff, 0.03));
  side.setColorAt(0.52, rgb(0xffffff, 0));
  side.setColorAt(0.84, rgb(0x000000, 0.26));
  side.setColorAt(1, rgb(0x000000, 0.55));
  p.fillRect(QRectF(0, 0, 220, 520), side);
  p.restore();
}

void paintCollar(QPainter& p) {
  const QRectF r = rectOf(layout::ANTENNA_COLLAR);
  const QPainterPath shape = collarShape();
  QLinearGradient g(r.topLeft(), r.topRight());
  g.setColorAt(0, rgb(0x08090a));
  g.setColorAt(0.14, rgb(0x23272c));
  g.setColorAt(0.40, rgb(0x2b3037));
  g.setColorAt(0.72, rgb(0x171a1d));
  g.setColorAt(1, rgb(0x050607));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawPath(shape);
  // Ribs: 1 px light, 2 px dark, inset 5 from the top, 2 from the sides and 6 from the bottom.
  const QRectF ribs = r.adjusted(2, 5, -2, -6);
  for (qreal y = ribs.top(); y < ribs.bottom(); y += 3) {
    p.fillRect(QRectF(ribs.left(), y, ribs.width(), 1), rgb(0xffffff, 0.10));
    // The dark band is cut at the ribs' end: with 2 px left, light takes one and dark the other.
    p.fillRect(QRectF(ribs.left(), y + 1, ribs.width(), std::min<qreal>(2, ribs.bottom() - y - 1)),
               rgb(0x000000, 0.28));
  }
}

}  // namespace

QPainterPath dragShape() {
  QPainterPath shape = chassisShape();
  shape.addPath(whipShape());
  shape.addEllipse(rectOf(layout::ANTENNA_TIP));
  shape.addPath(collarShape());
  // The parts overlap, and under the default odd-even rule an overlap would count as outside, so a
  // press there would not drag. Winding works because all the parts run clockwise; one running the
  // other way would cancel out.
  shape.setFillRule(Qt::WindingFill);
  return shape;
}

QImage renderBody(QSize size, qreal dpr) {
  QImage image = newImage(size, dpr);
  // Painted back to front: chassis shadow, antenna, chassis, collar shadow, collar.
  paintShadow(image, chassisShape(), QPointF(0, 14), 30, 0, rgb(0x000000, 0.65));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  paintAntenna(p);
  paintChassis(p);
  // The collar's small drop shadow, then the collar over the chassis' top edge.
  p.end();
  // paintShadow opens its own painter on the image, and a QImage takes one at a time, so `p` is
  // ended first. Beginning again resets the render hints.
  paintShadow(image, collarShape(), QPointF(0, 2), 4, 0, rgb(0x000000, 0.5));
  p.begin(&image);
  p.setRenderHint(QPainter::Antialiasing);
  paintCollar(p);
  return image;
}

QImage renderEmergencyGlow(QSize size, qreal dpr) {
  QImage image = newImage(size, dpr);
  // A soft halo, then a crisp 1 px ring. Both are filled inside the chassis too, so the body has
  // to be drawn over this image.
  paintShadow(image, chassisShape(), QPointF(0, 0), 18, 0, rgb(0xff6a12, 0.35));
  paintShadow(image, chassisShape(), QPointF(0, 0), 0, 1, rgb(0xff6a12, 0.55));
  return image;
}

QImage renderRoundGlow(qreal radius, qreal blur, qreal spread, QColor color, qreal dpr) {
  // Three box passes spread about 1.5 times the blur, so a margin of twice the blur holds the glow
  // without cutting it. Radius 3, blur 6 and spread 0 give half = 15 and a 30 px square. The
  // circle sits at the centre, by which callers place it.
  const qreal half = radius + spread + 2 * blur;
  const int side = static_cast<int>(std::ceil(2 * half));
  QImage image = newImage(QSize(side, side), dpr);
  QPainterPath circle;
  circle.addEllipse(QPointF(side / 2.0, side / 2.0), radius, radius);
  paintShadow(image, circle, QPointF(0, 0), blur, spread, color);
  return image;
}

QImage renderRoundedRectGlow(QSizeF size, qreal radius, qreal blur, QColor color, qreal dpr) {
  // Faceplate::quitGlowRect widens the button by the same 2 * blur to find where this image goes;
  // the two must change together.
  const qreal pad = 2 * blur;
  QImage image = newImage(QSize(static_cast<int>(std::ceil(size.width() + 2 * pad)),
                                static_cast<int>(std::ceil(size.height() + 2 * pad))),
                          dpr);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(QPointF(pad, pad), size), radius, radius);
  paintShadow(image, shape, QPointF(0, 0), blur, 0, color);
  return image;
}

void paintLamps(QPainter& p, const Lamps& lamps, const QImage glows[3]) {
  struct Lamp {
    const char* label;
    bool on;
    QColor color;
  };
  // The order must match `glows`, which the faceplate fills red, green, amber.
  const Lamp row[3] = {
      {"TX", lamps.tx, look::RED}, {"RX", lamps.rx, look::GREEN}, {"MIC", lamps.mic, look::AMBER}};
  const QFont font = look::font(7, 1.2);
  const QFontMetricsF metrics(font);
  constexpr qreal kLed = 6, kLabelGap = 4, kLampGap = 16;
  // Three lamps have two gaps between them, so the total starts with those.
  qreal widths[3], total = 2 * kLampGap;
  for (int i = 0; i < 3; ++i) {
    // The 1.2 taken off is the value passed to look::font, so change both together.
    widths[i] = kLed + kLabelGap + metrics.horizontalAdvance(row[i].label) - 1.2;
    total += widths[i];
  }
  const QRectF area(layout::LEDS.x, layout::LEDS.y, layout::LEDS.width, layout::LEDS.height);
  qreal x = area.left() + (area.width() - total) / 2;
  const qreal cy = area.center().y();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(font);
  for (int i = 0; i < 3; ++i) {
    const Lamp& lamp = row[i];
    const QPointF centre(x + kLed / 2, cy);
    // Dims an unlit lamp together with its label.
    p.setOpacity(lamp.on ? 1 : 0.45);
    if (lamp.on) {
      const QImage& glow = glows[i];
      // Device pixels divided by the ratio give the logical size, so the glow stays centred on the
      // dot at any scale.
      const QSizeF s = QSizeF(glow.size()) / glow.devicePixelRatio();
      p.drawImage(centre - QPointF(s.width() / 2, s.height() / 2), glow);
      p.setPen(Qt::NoPen);
      p.setBrush(lamp.color);
      p.drawEllipse(centre, kLed / 2, kLed / 2);
    } else {
      p.setPen(Qt::NoPen);
      p.setBrush(rgb(0x1a1d20));
      p.drawEllipse(centre, kLed / 2, kLed / 2);
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(rgb(0x000000, 0.6), 1));  // inner shadow
      // drawArc counts sixteenths of a degree: from 20 to 160 degrees, the upper part of the dot.
      p.drawArc(QRectF(centre.x() - 2.5, centre.y() - 2.5, 5, 5), 20 * 16, 140 * 16);
    }
    p.setPen(lamp.on ? rgb(0xdde2e7) : rgb(0x9aa1a8));
    // drawText takes the baseline, so half the capital height below the centre line centres the
    // capitals on the dot.
    p.drawText(QPointF(x + kLed + kLabelGap, cy + metrics.capHeight() / 2), lamp.label);
    x += widths[i] + kLampGap;
  }
  p.restore();
}

}  // namespace kestrel::panel::art
