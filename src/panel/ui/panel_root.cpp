#include "panel/ui/panel_root.h"

#include <QResizeEvent>

#include "panel/ui/faceplate/radio_view.h"
#include "panel/ui/screen/lcd_screen.h"

namespace kestrel::panel {

PanelRoot::PanelRoot(QWidget* parent, WindowDragger* dragger) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);
  // The radio is drawn from the panel's top-left corner, so radio coordinates are ours.
  view_ = new RadioView(
      {
          .setHitRect =
              [this](const HitRect& r) { shellBridge_.setHitRect(r.x, r.y, r.width, r.height); },
          .quitApp =
              [this](std::function<void(bool)> done) { shellBridge_.quitApp(std::move(done)); },
          .dragger = dragger,
      },
      this);
  view_->setGeometry(rect());
  connect(view_->faceplate(), &Faceplate::outlineMoved, this, &PanelRoot::radioOutlineChanged);
}

PanelRoot::~PanelRoot() {
  delete view_;
}

LcdScreen* PanelRoot::lcd() const {
  return view_->lcd();
}

QPainterPath PanelRoot::radioOutline() const {
  const Faceplate* faceplate = view_->faceplate();
  if (!faceplate->isVisibleTo(this)) return {};
  return faceplate->outline().translated(faceplate->mapTo(this, QPointF(0, 0)));
}

void PanelRoot::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  view_->setGeometry(QRect(QPoint(0, 0), event->size()));
}

}  // namespace kestrel::panel
