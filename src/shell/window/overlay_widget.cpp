#include "shell/window/overlay_widget.h"

#include <QCloseEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsView>
#include <QMouseEvent>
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

void OverlayWidget::fitTo(const OverlayFit& fit) {
  if (fit == fit_) return;
  fit_ = fit;
  setFixedSize(fit.width, fit.height);
  if (onFitChanged) onFitChanged(fit);
}

// The widget under `point` (in `from`'s coordinates), looking into a scaled radio: drawn
// through a graphics view, its controls are not children of the window.
static const QWidget* widgetAt(const QWidget* from, QPointF point) {
  const QWidget* hit = from->childAt(point.toPoint());
  auto* view = hit ? qobject_cast<const QGraphicsView*>(hit->parentWidget()) : nullptr;
  if (!view || hit != view->viewport()) return hit;
  const QPoint inView = hit->mapFrom(from, point.toPoint());
  auto* proxy = dynamic_cast<QGraphicsProxyWidget*>(view->itemAt(inView));
  if (!proxy || !proxy->widget()) return hit;
  const QPointF inProxy = proxy->mapFromScene(view->mapToScene(inView));
  const QWidget* inner = proxy->widget()->childAt(inProxy.toPoint());
  return inner ? inner : proxy->widget();
}

bool OverlayWidget::onControl(QPointF windowPoint) const {
  // A control is what takes the focus when clicked; the faceplate, the screen and the
  // lamps round them do not.
  for (const QWidget* w = widgetAt(this, windowPoint); w && w != this; w = w->parentWidget()) {
    if (w->focusPolicy() & Qt::ClickFocus) return true;
  }
  return false;
}

void OverlayWidget::followPress(QEvent* event) {
  auto* mouse = static_cast<QMouseEvent*>(event);
  if (event->type() == QEvent::MouseButtonPress) {
    pressOnControl_ = onControl(mouse->position());
    dragsAtPress_ = drags_ ? drags_->drags() : 0;
    return;
  }
  // A click operates a control without taking the keyboard from the game: the radio needs
  // the keyboard only to be operated from it. A click on the radio beside its controls,
  // one that did not drag the window, is how a user asks for that; the window the user came
  // from gets the focus back when the radio goes or the user clicks outside it. Whether it
  // dragged is the drag's to say: a layer surface's position never changes.
  const bool dragged = drags_ && drags_->drags() != dragsAtPress_;
  if (mouse->button() != Qt::LeftButton || pressOnControl_ || dragged || !focus_ || !windowHandle())
    return;
  focus_->take(static_cast<std::uintptr_t>(winId()));
}

void OverlayWidget::giveFocusBack() {
  if (focus_ && internalWinId()) focus_->giveBack(static_cast<std::uintptr_t>(internalWinId()));
}

bool OverlayWidget::eventFilter(QObject* watched, QEvent* event) {
  // No window manager gives an override-redirect window the focus, so it is ours to take.
  if (watched == windowHandle() &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
    followPress(event);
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
    case QEvent::Hide:
      // Unmapped, the window has dropped the focus on the root; the game gets it back.
      giveFocusBack();
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

}  // namespace kestrel::shell
