// Draws a widget tree smaller than its natural size, input and all: for a radio that must
// fit a work area shorter than itself. Widgets have no transform of their own, so the tree
// is hosted in a graphics view whose scale maps its drawing and every pointer position.
#pragma once

#include <QGraphicsView>

class QGraphicsProxyWidget;

namespace kestrel::panel {

class ScaledStage : public QGraphicsView {
 public:
  // Takes `content` in (it becomes the stage's while the stage holds it).
  ScaledStage(QWidget* content, QWidget* parent);
  ~ScaledStage() override;

  // The content's natural size is the stage's size divided by `scale`.
  void setScale(double scale);
  // Lets go of the content, which is then a hidden widget of its own; the stage can go.
  void release();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layOut();

  QGraphicsScene scene_;
  QGraphicsProxyWidget* proxy_ = nullptr;
  double scale_ = 1.0;
};

}  // namespace kestrel::panel
