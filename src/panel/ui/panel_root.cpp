#include "panel/ui/panel_root.h"

#include "panel/ui/lcd_screen.h"

namespace kestrel::panel {

PanelRoot::PanelRoot(QWidget* parent) : QWidget(parent), lcd_(new LcdScreen(this)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);
  // The radio is drawn from the panel's top-left corner, so radio coordinates are ours.
  lcd_->setGeometry(LcdScreen::kPlace);
}

}  // namespace kestrel::panel
