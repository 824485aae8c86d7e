#include "shell/window/overlay_widget.h"

#include <QCloseEvent>
#include <QVBoxLayout>

#include "kestrel/build_config.h"

namespace kestrel::shell {

OverlayWidget::OverlayWidget(QWidget* panel) {
  setWindowTitle(build::kProductName);
  // Tool keeps it out of the taskbar and off the focus chain; frameless with no shadow.
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                 Qt::NoDropShadowWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::StrongFocus);
  setFixedSize(kOverlayWidth, kOverlayHeight);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(panel);
}

bool OverlayWidget::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::Close:
      if (report(WindowEventKind::CloseRequested)) {
        event->ignore();
        return true;
      }
      break;
    case QEvent::Move:
      report(WindowEventKind::Moved);
      break;
    case QEvent::WindowActivate:
      report(WindowEventKind::FocusGained);
      break;
    case QEvent::WindowDeactivate:
      report(WindowEventKind::FocusLost);
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

}  // namespace kestrel::shell
