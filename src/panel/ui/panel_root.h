// The radio panel's root widget: everything the panel draws lives inside it. Transparent
// wherever the panel draws nothing, so the desktop shows through the overlay.
#pragma once

#include <QWidget>

namespace kestrel::panel {

class LcdScreen;

class PanelRoot : public QWidget {
  Q_OBJECT

 public:
  explicit PanelRoot(QWidget* parent = nullptr);

  // The LCD, already at its place on the radio; the controller hands it the screen state.
  LcdScreen* lcd() const { return lcd_; }

 private:
  LcdScreen* lcd_;
};

}  // namespace kestrel::panel
