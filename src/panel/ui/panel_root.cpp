#include "panel/ui/panel_root.h"

#include <QResizeEvent>
#include <QTransform>

#include "panel/ui/faceplate/radio_view.h"
#include "panel/ui/scaled_stage.h"
#include "panel/ui/screen/lcd_screen.h"

namespace kestrel::panel {

PanelRoot::PanelRoot(QWidget* parent, WindowDragger* dragger) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);
  // The radio is drawn from the panel's top-left corner, so radio coordinates are ours.
  view_ = new RadioView(
      {
          .setHitRect =
              [this](const HitRect& r) {
                radioHitRect_ = r;
                sendHitRect();
              },
          .quitApp =
              [this](std::function<void(bool)> done) { shellBridge_.quitApp(std::move(done)); },
          .dragger = dragger,
      },
      this);
  placeRadio();
  connect(view_->faceplate(), &Faceplate::outlineMoved, this, &PanelRoot::radioOutlineChanged);
}

PanelRoot::~PanelRoot() {
  if (stage_) stage_->release();
  delete view_;
}

void PanelRoot::setRadioScale(double scale) {
  scale = scale > 0 && scale < 1 ? scale : 1.0;
  if (scale == scale_) return;
  scale_ = scale;
  if (scale_ < 1 && !stage_) {
    stage_ = new ScaledStage(view_, this);
    stage_->show();
  } else if (scale_ == 1 && stage_) {
    // At full size the radio is drawn as it always was, straight into the window.
    stage_->release();
    delete stage_;
    stage_ = nullptr;
    view_->setParent(this);
    view_->setVisible(true);
  }
  placeRadio();
  sendHitRect();
  Q_EMIT radioOutlineChanged();
}

void PanelRoot::placeRadio() {
  if (!stage_) {
    view_->setGeometry(rect());
    return;
  }
  stage_->setGeometry(rect());
  stage_->setScale(scale_);
}

void PanelRoot::sendHitRect() {
  if (!radioHitRect_) return;
  const HitRect r = scaleHitRect(*radioHitRect_, scale_);
  shellBridge_.setHitRect(r.x, r.y, r.width, r.height);
}

LcdScreen* PanelRoot::lcd() const {
  return view_->lcd();
}

QPainterPath PanelRoot::radioOutline() const {
  const Faceplate* faceplate = view_->faceplate();
  if (!faceplate->isVisibleTo(this)) return {};
  const QPainterPath outline =
      faceplate->outline().translated(faceplate->mapTo(view_, QPointF(0, 0)));
  if (view_->parentWidget() == this) return outline.translated(view_->mapTo(this, QPointF(0, 0)));
  // Between the two ways of drawing (the stage taking the radio in, or giving it back) the
  // radio is nowhere yet.
  if (!stage_) return {};
  return QTransform::fromScale(scale_, scale_).map(outline).translated(stage_->pos());
}

void PanelRoot::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeRadio();
}

}  // namespace kestrel::panel
