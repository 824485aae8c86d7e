// The radio panel's root widget: everything the panel draws lives inside it. Transparent
// wherever the panel draws nothing, so the desktop shows through the overlay.
#pragma once

#include <QWidget>

namespace kestrel::panel {

class PanelRoot : public QWidget {
  Q_OBJECT

 public:
  explicit PanelRoot(QWidget* parent = nullptr);
};

}  // namespace kestrel::panel
