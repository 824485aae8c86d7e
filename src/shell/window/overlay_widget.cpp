#include "shell/window/overlay_widget.h"

#include <QCloseEvent>
#include <QVBoxLayout>
#include <QWindow>

#include "kestrel/build_config.h"

namespace kestrel::shell {

OverlayWidget::OverlayWidget(QWidget* panel) {
  setWindowTitle(build::kProductName);
  // Tool keeps it out of the taskbar and off the focus chain; frameless with no shadow.
  // Bypassing the window manager (X11 override-redirect) is what keeps the radio above a
  // focused full-screen window under every window manager we measured; window managers put
  // such a window in a layer above their "always on top" one. The price is ours to pay:
  // we place and move the window ourselves and take keyboard focus on a click.
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                 Qt::NoDropShadowWindowHint | Qt::BypassWindowManagerHint);
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::StrongFocus);
  setFixedSize(kOverlayWidth, kOverlayHeight);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(panel);
}

bool OverlayWidget::eventFilter(QObject* watched, QEvent* event) {
  // No window manager gives an override-redirect window the focus: a press on the radio
  // takes it, so the faceplate can be typed on as on any clicked window.
  if (watched == windowHandle() && event->type() == QEvent::MouseButtonPress && !isActiveWindow()) {
    windowHandle()->requestActivate();
  }
  return false;
}

bool OverlayWidget::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::WinIdChange:
      if (QWindow* window = windowHandle()) window->installEventFilter(this);
      break;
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
