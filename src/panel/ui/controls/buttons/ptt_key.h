// PttKey: the transmit key along the radio's left edge. Each press toggles the floor; the
// release does nothing. Lit while a floor request is held.
#pragma once

#include "panel/ui/controls/face_button.h"

namespace kestrel::panel {

class PttKey : public FaceButton {
  Q_OBJECT

 public:
  explicit PttKey(QWidget* parent = nullptr);

  void setActive(bool active);
  bool active() const { return isChecked(); }

  std::function<void()> onToggle;

 protected:
  void paintFace(QPainter& painter, const QRectF& face) override;
};

}  // namespace kestrel::panel
