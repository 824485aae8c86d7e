#include "panel/ui/scaled_stage.h"

#include <QGraphicsProxyWidget>
#include <QResizeEvent>
#include <cmath>

namespace kestrel::panel {

ScaledStage::ScaledStage(QWidget* content, QWidget* parent) : QGraphicsView(parent) {
  // As transparent as the panel: only what the content draws shows over the desktop.
  setAttribute(Qt::WA_TranslucentBackground);
  viewport()->setAttribute(Qt::WA_TranslucentBackground);
  viewport()->setAutoFillBackground(false);
  setStyleSheet(QStringLiteral("background: transparent; border: none;"));
  setBackgroundBrush(Qt::NoBrush);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                 QPainter::TextAntialiasing);
  // The content paints only what changed; the view need not repaint its whole area.
  setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
  setFocusPolicy(Qt::NoFocus);
  setScene(&scene_);
  content->setParent(nullptr);
  content->setAttribute(Qt::WA_TranslucentBackground);
  content->setAutoFillBackground(false);
  proxy_ = scene_.addWidget(content);
}

ScaledStage::~ScaledStage() {
  release();
}

void ScaledStage::release() {
  if (!proxy_) return;
  QWidget* content = proxy_->widget();
  proxy_->setWidget(nullptr);
  if (content) content->hide();
  proxy_ = nullptr;
}

void ScaledStage::setScale(double scale) {
  scale_ = scale;
  layOut();
}

void ScaledStage::resizeEvent(QResizeEvent* event) {
  QGraphicsView::resizeEvent(event);
  layOut();
}

void ScaledStage::layOut() {
  if (!proxy_ || !(scale_ > 0)) return;
  // The content keeps its natural size, so everything inside it (its layout, the slide out
  // of view by the page's height) works as at full size.
  const QSize natural(static_cast<int>(std::lround(width() / scale_)),
                      static_cast<int>(std::lround(height() / scale_)));
  proxy_->resize(natural);
  proxy_->setPos(0, 0);
  scene_.setSceneRect(QRectF(QPointF(0, 0), QSizeF(natural)));
  setTransform(QTransform::fromScale(scale_, scale_));
}

}  // namespace kestrel::panel
