#include "panel/ui/panel_root.h"

namespace kestrel::panel {

PanelRoot::PanelRoot(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);
}

}  // namespace kestrel::panel
