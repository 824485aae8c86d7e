#include "panel/ui/screen/lcd_painter.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "panel/ui/panel_look.h"

namespace kestrel::panel {
namespace {

const QColor kAmber = look::AMBER;
const QColor kAmberDim = look::AMBER_DIM;
const QColor kLcdBackground = look::LCD_BG;

constexpr qreal kCornerRadius = 4;
constexpr qreal kPadX = 8;
constexpr qreal kPadY = 7;
constexpr qreal kLineMin = 12;  // top line and foot are at least this high
constexpr qreal kBodyGap = 2;
constexpr qreal kFlagGap = 4;  // between the tag and the flag
constexpr qreal kIconGap = 3;  // between the lock and its text
constexpr qreal kRowHeight = 15;

struct Look {
  QColor text;
  bool glow;
  QColor centre;  // background at the top centre
  QColor edge;    // and at the gradient's rim
};

Look lookFor(PanelClass panelClass) {
  switch (panelClass) {
    case PanelClass::Emergency:
      return {kAmber, true, QColor(0x24, 0x12, 0x06), QColor(0x0d, 0x06, 0x03)};
    case PanelClass::Offline:
      return {kAmberDim, false, QColor(0x0e, 0x0c, 0x09), QColor(0x07, 0x06, 0x05)};
    default:
      return {kAmber, true, QColor(0x17, 0x10, 0x09), kLcdBackground};
  }
}

QFont lcdFont(int pixelSize, qreal letterSpacing) {
  return look::font(pixelSize, letterSpacing);
}

struct Fonts {
  QFont top = lcdFont(9, 1.4);
  QFont main = lcdFont(30, 1);
  QFont mainSmall = lcdFont(21, 0.5);
  QFont sub = lcdFont(12, 2);
  QFont foot = lcdFootFont();
  QFont row = lcdFont(10, 1);
};

// Everything on the LCD is shown in capitals, callsigns and labels included.
QString upper(const std::string& text) {
  return QString::fromStdString(text).toUpper();
}

qreal lineHeight(const QFont& font) {
  return QFontMetricsF(font).height();
}

// One line of text in `box`, vertically centred; cut with an ellipsis when `elide` is set,
// otherwise left to overflow (the panel clips it).
void drawTextLine(QPainter& p, const QRectF& box, const QString& text, const QFont& font,
                  Qt::Alignment horizontal, bool elide) {
  p.setFont(font);
  const QString shown =
      elide ? QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width()) : text;
  p.drawText(box, horizontal | Qt::AlignVCenter | Qt::TextDontClip | Qt::TextSingleLine, shown);
}

qreal textWidth(const QFont& font, const QString& text) {
  return QFontMetricsF(font).horizontalAdvance(text);
}

// The lock: a shackle open at the bottom over a rounded body, drawn from its 10 x 12 unit
// box into an 8 x 10 px box (uniform scale, centred).
void drawLock(QPainter& p, QPointF topLeft, const QColor& colour) {
  const qreal scale = std::min(8.0 / 10.0, 10.0 / 12.0);
  p.save();
  p.translate(topLeft.x() + (8 - 10 * scale) / 2, topLeft.y() + (10 - 12 * scale) / 2);
  p.scale(scale, scale);
  QPainterPath shackle;
  shackle.moveTo(3, 5.2);
  shackle.lineTo(3, 3.6);
  shackle.arcTo(QRectF(3, 1.6, 4, 4), 180, -180);
  shackle.lineTo(7, 5.2);
  p.setPen(QPen(colour, 1.2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(shackle);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawRoundedRect(QRectF(1.4, 5.2, 7.2, 5.6), 1, 1);
  p.restore();
}

void paintBackground(QPainter& p, const QRectF& rect, const Look& look) {
  // An ellipse 130 % of the width across and the full height down, centred on the top edge.
  QRadialGradient gradient(QPointF(0, 0), 1);
  gradient.setColorAt(0, look.centre);
  gradient.setColorAt(1, look.edge);
  QBrush brush(gradient);
  QTransform placement;
  placement.translate(rect.center().x(), rect.top());
  placement.scale(rect.width() * 1.3, rect.height());
  brush.setTransform(placement);
  p.fillRect(rect, brush);
}

// An inset shadow of 12 px blur, black at 90 %: each 1 px ring from the rim inwards gets the
// blurred edge's coverage at its depth (a Gaussian of sigma 6 px, half strength at the rim).
void paintInnerShadow(QPainter& p, const QRectF& rect) {
  constexpr qreal kSigma = 6;
  p.save();
  p.setPen(Qt::NoPen);
  for (int depth = 0; depth < 12; ++depth) {
    const qreal coverage = 0.5 * std::erfc((depth + 0.5) / (kSigma * std::numbers::sqrt2));
    QPainterPath ring;
    const qreal outer = std::max<qreal>(0, kCornerRadius - depth);
    const qreal inner = std::max<qreal>(0, kCornerRadius - depth - 1);
    ring.addRoundedRect(rect.adjusted(depth, depth, -depth, -depth), outer, outer);
    ring.addRoundedRect(rect.adjusted(depth + 1, depth + 1, -depth - 1, -depth - 1), inner, inner);
    p.setBrush(QColor(0, 0, 0, static_cast<int>(std::lround(255 * 0.9 * coverage))));
    p.drawPath(ring);
  }
  p.restore();
}

// Two passes of a 5-wide box blur over the alpha of `layer`: close to a Gaussian of sigma 2,
// the spread of a 4 px text shadow. Returns the glow, amber at 40 % of the blurred alpha.
QImage glowOf(const QImage& layer, qreal devicePixelRatio) {
  const int w = layer.width();
  const int h = layer.height();
  const int radius = std::max(1, static_cast<int>(std::lround(2 * devicePixelRatio)));
  std::vector<float> alpha(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
    for (int x = 0; x < w; ++x) alpha[static_cast<size_t>(y) * w + x] = qAlpha(line[x]) / 255.f;
  }
  std::vector<float> scratch(alpha.size());
  auto pass = [&](int count, int stride, int lines, int lineStride) {
    const float norm = 1.f / (2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
      const size_t base = static_cast<size_t>(l) * lineStride;
      for (int i = 0; i < count; ++i) {
        float sum = 0;
        for (int k = -radius; k <= radius; ++k) {
          const int j = i + k;
          if (j >= 0 && j < count) sum += alpha[base + static_cast<size_t>(j) * stride];
        }
        scratch[base + static_cast<size_t>(i) * stride] = sum * norm;
      }
    }
    alpha.swap(scratch);
  };
  for (int round = 0; round < 2; ++round) {
    pass(w, 1, h, w);  // along rows
    pass(h, w, w, 1);  // along columns
  }
  QImage glow(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(glow.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const float a = std::clamp(alpha[static_cast<size_t>(y) * w + x] * 0.4f, 0.f, 1.f);
      line[x] = qRgba(static_cast<int>(kAmber.red() * a), static_cast<int>(kAmber.green() * a),
                      static_cast<int>(kAmber.blue() * a), static_cast<int>(255 * a));
    }
  }
  glow.setDevicePixelRatio(devicePixelRatio);
  return glow;
}

// The dot matrix: dark lines 1 px wide every 3 px both ways, the whole layer at 50 %.
void paintGrid(QPainter& p, const QRectF& rect, qreal devicePixelRatio) {
  const QSize pixels = (rect.size() * devicePixelRatio).toSize();
  QImage grid(pixels, QImage::Format_ARGB32_Premultiplied);
  grid.setDevicePixelRatio(devicePixelRatio);
  grid.fill(Qt::transparent);
  {
    QPainter g(&grid);
    const QColor line(0, 0, 0, static_cast<int>(std::lround(255 * 0.7)));
    for (qreal y = 2; y < rect.height(); y += 3) g.fillRect(QRectF(0, y, rect.width(), 1), line);
    for (qreal x = 2; x < rect.width(); x += 3) g.fillRect(QRectF(x, 0, 1, rect.height()), line);
  }
  p.save();
  p.setOpacity(0.5);
  p.drawImage(rect.topLeft(), grid);
  p.restore();
}

// A glare at 158 degrees (down and a little to the right): white at 7 % fading out by 42 %.
void paintGlare(QPainter& p, const QRectF& rect) {
  const qreal angle = 158 * std::numbers::pi / 180;
  const QPointF direction(std::sin(angle), -std::cos(angle));
  const qreal length =
      std::abs(rect.width() * std::sin(angle)) + std::abs(rect.height() * std::cos(angle));
  QLinearGradient gradient(rect.center() - direction * length / 2,
                           rect.center() + direction * length / 2);
  gradient.setColorAt(0, QColor(255, 255, 255, static_cast<int>(std::lround(255 * 0.07))));
  gradient.setColorAt(0.42, QColor(255, 255, 255, 0));
  gradient.setColorAt(1, QColor(255, 255, 255, 0));
  p.fillRect(rect, gradient);
}

struct Layout {
  QRectF inner;
  QRectF top;
  QRectF body;
  QRectF foot;
};

Layout layoutFor(QSize size, const Fonts& fonts) {
  Layout l;
  l.inner = QRectF(kPadX, kPadY, size.width() - 2 * kPadX, size.height() - 2 * kPadY);
  const qreal topHeight = std::max(kLineMin, lineHeight(fonts.top));
  const qreal footHeight = std::max(kLineMin, lineHeight(fonts.foot));
  l.top = QRectF(l.inner.left(), l.inner.top(), l.inner.width(), topHeight);
  l.foot = QRectF(l.inner.left(), l.inner.bottom() - footHeight, l.inner.width(), footHeight);
  l.body = QRectF(l.inner.left(), l.top.bottom(), l.inner.width(),
                  std::max<qreal>(0, l.foot.top() - l.top.bottom()));
  return l;
}

// Tag at the left, flag at the right; when both do not fit, both shrink in proportion to their
// widths and are cut with an ellipsis.
struct TopLine {
  QRectF tag;
  QRectF flag;
};

TopLine topLineBoxes(const QRectF& top, qreal tagWidth, qreal flagWidth) {
  const bool hasFlag = flagWidth > 0;
  const qreal available = top.width() - (hasFlag ? kFlagGap : 0);
  qreal tag = tagWidth;
  qreal flag = flagWidth;
  if (tag + flag > available && tag + flag > 0) {
    const qreal excess = tag + flag - available;
    const qreal total = tag + flag;
    tag -= excess * tagWidth / total;
    flag -= excess * flagWidth / total;
  }
  return {QRectF(top.left(), top.top(), std::max<qreal>(0, tag), top.height()),
          QRectF(top.right() - flag, top.top(), std::max<qreal>(0, flag), top.height())};
}

qreal flagWidth(const LcdFlag& flag, const Fonts& fonts) {
  if (flag.kind == LcdFlagKind::None) return 0;
  const qreal text = textWidth(fonts.top, upper(flag.text));
  return flag.kind == LcdFlagKind::Security ? 8 + kIconGap + text : text;
}

// Everything that glows: the texts (the selected menu row and the lock are drawn later, apart).
// A menu row's three columns: the selection mark, the key and the value.
void drawMenuRowText(QPainter& p, const QRectF& body, qreal y, const MenuRow& row,
                     const Fonts& fonts) {
  const qreal x = body.left();
  drawTextLine(p, QRectF(x, y, 8, kRowHeight), upper(row.mark), fonts.row, Qt::AlignLeft, false);
  drawTextLine(p, QRectF(x + 11, y, 24, kRowHeight), upper(row.key), fonts.row, Qt::AlignLeft,
               false);
  drawTextLine(p, QRectF(x + 38, y, body.width() - 38, kRowHeight), upper(row.value), fonts.row,
               Qt::AlignLeft, true);
}

void paintGlowingText(QPainter& p, const Layout& layout, const RenderedScreen& screen,
                      const LcdBlinkOpacity& blink, const Fonts& fonts, const QColor& colour) {
  p.setPen(colour);

  // Top line at 78 %.
  const QString tag = upper(screen.tag);
  const TopLine top =
      topLineBoxes(layout.top, textWidth(fonts.top, tag), flagWidth(screen.flag, fonts));
  p.setOpacity(0.78);
  drawTextLine(p, top.tag, tag, fonts.top, Qt::AlignLeft, true);
  if (screen.flag.kind != LcdFlagKind::None) {
    p.setOpacity(0.78 * blink.flag);
    QRectF text = top.flag;
    if (screen.flag.kind == LcdFlagKind::Security) text.setLeft(text.left() + 8 + kIconGap);
    drawTextLine(p, text, upper(screen.flag.text), fonts.top, Qt::AlignLeft, true);
  }

  // Body, centred both ways.
  const QRectF& body = layout.body;
  if (const auto* line = std::get_if<MainLine>(&screen.body)) {
    const QFont& font = line->small ? fonts.mainSmall : fonts.main;
    const qreal height = (line->small ? 21 : 30) * 1.05;
    p.setOpacity(blink.body);
    drawTextLine(p, QRectF(body.left(), body.center().y() - height / 2, body.width(), height),
                 upper(line->text), font, Qt::AlignHCenter, false);
  } else if (const auto* pair = std::get_if<MainWithSub>(&screen.body)) {
    const qreal mainHeight = 30 * 1.05;
    const qreal subHeight = lineHeight(fonts.sub);
    const qreal y = body.center().y() - (mainHeight + kBodyGap + subHeight) / 2;
    p.setOpacity(blink.body);
    drawTextLine(p, QRectF(body.left(), y, body.width(), mainHeight), upper(pair->main), fonts.main,
                 Qt::AlignHCenter, false);
    p.setOpacity(0.85 * blink.body);
    drawTextLine(p, QRectF(body.left(), y + mainHeight + kBodyGap, body.width(), subHeight),
                 upper(pair->sub), fonts.sub, Qt::AlignHCenter, true);
  } else if (const auto* rows = std::get_if<std::vector<MenuRow>>(&screen.body)) {
    qreal y = body.center().y() - rows->size() * kRowHeight / 2;
    for (const MenuRow& row : *rows) {
      if (!row.selected) {
        p.setOpacity(0.65 * blink.body);
        drawMenuRowText(p, body, y, row, fonts);
      }
      y += kRowHeight;
    }
  }

  // Foot at 80 %.
  p.setOpacity(0.8 * blink.foot);
  drawTextLine(p, layout.foot, shownFoot(screen, layout.foot.width()), fonts.foot, Qt::AlignHCenter,
               true);
  p.setOpacity(1);
}

// What does not glow: the lock icon and the selected (inverted) menu row.
void paintUnlit(QPainter& p, const Layout& layout, const RenderedScreen& screen,
                const LcdBlinkOpacity& blink, const Fonts& fonts, const QColor& colour) {
  if (screen.flag.kind == LcdFlagKind::Security) {
    const TopLine top = topLineBoxes(layout.top, textWidth(fonts.top, upper(screen.tag)),
                                     flagWidth(screen.flag, fonts));
    if (top.flag.width() >= 8) {
      p.setOpacity(0.78 * blink.flag);
      drawLock(p, QPointF(top.flag.left(), top.flag.center().y() - 5), colour);
    }
  }
  if (const auto* rows = std::get_if<std::vector<MenuRow>>(&screen.body)) {
    const QRectF& body = layout.body;
    qreal y = body.center().y() - rows->size() * kRowHeight / 2;
    for (const MenuRow& row : *rows) {
      if (row.selected) {
        p.setOpacity(blink.body);
        p.fillRect(QRectF(body.left(), y, body.width(), kRowHeight), kAmber);
        p.setPen(kLcdBackground);
        drawMenuRowText(p, body, y, row, fonts);
      }
      y += kRowHeight;
    }
  }
  p.setOpacity(1);
}

}  // namespace

QFont lcdFootFont() {
  return lcdFont(10, 1.8);
}

qreal lcdLineWidth(QSize size) {
  return size.width() - 2 * kPadX;
}

QString shownFoot(const RenderedScreen& screen, qreal width) {
  const QFontMetricsF metrics(lcdFootFont());
  // Fitting means the drawing leaves it whole: the same test the ellipsis is made by.
  const auto fits = [&](const QString& text) {
    return metrics.elidedText(text, Qt::ElideRight, width) == text;
  };
  QString shown = upper(screen.foot);
  for (const std::string& shorter : screen.footShorter) {
    if (fits(shown)) break;
    shown = upper(shorter);
  }
  return shown;
}

void paintLcd(QPainter& painter, QSize size, const RenderedScreen& screen,
              const LcdBlinkOpacity& blink, qreal devicePixelRatio) {
  const QRectF rect(QPointF(0, 0), QSizeF(size));
  if (rect.isEmpty()) return;
  const Look look = lookFor(screen.panelClass);
  const Fonts fonts;
  const Layout layout = layoutFor(size, fonts);

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  QPainterPath clip;
  clip.addRoundedRect(rect, kCornerRadius, kCornerRadius);
  painter.setClipPath(clip, Qt::IntersectClip);

  paintBackground(painter, rect, look);
  paintInnerShadow(painter, rect);

  // The texts go to a layer first, so their glow can be made from exactly what was drawn.
  QImage textLayer((rect.size() * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
  textLayer.setDevicePixelRatio(devicePixelRatio);
  textLayer.fill(Qt::transparent);
  {
    QPainter layer(&textLayer);
    layer.setRenderHint(QPainter::Antialiasing);
    layer.setRenderHint(QPainter::TextAntialiasing);
    paintGlowingText(layer, layout, screen, blink, fonts, look.text);
  }
  if (look.glow) painter.drawImage(QPointF(0, 0), glowOf(textLayer, devicePixelRatio));
  painter.drawImage(QPointF(0, 0), textLayer);
  paintUnlit(painter, layout, screen, blink, fonts, look.text);

  paintGrid(painter, rect, devicePixelRatio);
  paintGlare(painter, rect);
  painter.restore();
}

}  // namespace kestrel::panel
