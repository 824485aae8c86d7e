/*
 * Drives a Qt widget by one of two routes, chosen by a thread check. On the UI thread, methods act
 * on widget_ directly; elsewhere, window queries read a snapshot and changes go through queue() to
 * a Relay, a child object of the widget. The Relay renews the snapshot on the widget's events and
 * after each queued change, and its destruction empties the shared state, which tells other
 * threads that the widget is gone. One mutex guards both snapshot and relay pointer. Logical
 * geometry becomes native pixels on the way out, and setPositionOn() converts back.
 */
#include "shell/window/qt_shell_window.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <QWindow>
#include <cmath>

namespace kestrel::shell {
namespace {

Error gone() {
  return fail("the window no longer exists");
}

// Rounds to the nearest pixel, halves away from zero: 100.5 gives 101 and -100.5 gives -101, where
// a bare cast would drop the fraction.
int32_t toPixels(double value) {
  return static_cast<int32_t>(std::lround(value));
}

// Qt's logical coordinates keep each screen's top-left corner at its native place and
// scale distances from it, so native = origin + (logical - origin) × ratio.
PhysicalPosition nativePoint(const QScreen* screen, QPoint logical) {
  // On a screen at x = 1920 with ratio 1.5, logical 2020 becomes 1920 + 100 × 1.5 = 2070. Without
  // a screen the origin is 0 and the ratio 1, so the point passes through unchanged.
  const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
  const double ratio = screen ? screen->devicePixelRatio() : 1.0;
  return {toPixels(origin.x() + (logical.x() - origin.x()) * ratio),
          toPixels(origin.y() + (logical.y() - origin.y()) * ratio)};
}

PhysicalSize nativeSize(const QScreen* screen, QSize logical) {
  const double ratio = screen ? screen->devicePixelRatio() : 1.0;
  return {static_cast<uint32_t>(std::lround(logical.width() * ratio)),
          static_cast<uint32_t>(std::lround(logical.height() * ratio))};
}

std::optional<Monitor> monitorOf(const QScreen* screen) {
  if (!screen) return std::nullopt;
  // The work area, not the full screen: with a 40-unit panel along the top of a screen at 0,0 and
  // ratio 2, the monitor's position is 0,80.
  const QRect area = screen->availableGeometry();
  return Monitor{nativePoint(screen, area.topLeft()), nativeSize(screen, area.size()),
                 screen->devicePixelRatio(), screen->name().toStdString()};
}

// Reads the live widget, so it belongs on the UI thread. It is the one place that sets exists; a
// default Snapshot therefore stands for a widget that is gone.
QtShellWindow::Snapshot take(const QWidget& widget) {
  const QScreen* screen = widget.screen();
  const QRect frame = widget.frameGeometry();
  return {
      .exists = true,
      .hasNativeWindow = widget.windowHandle() != nullptr,
      .visible = widget.isVisible(),
      .outerPosition = nativePoint(screen, frame.topLeft()),
      .outerSize = nativeSize(screen, frame.size()),
      .innerSize = nativeSize(screen, widget.size()),
      .scaleFactor = widget.devicePixelRatioF(),
  };
}

// Lives on the UI thread as the widget's child: keeps the snapshot current from the
// widget's events and runs the changes other threads queue.
class Relay : public QObject {
 public:
  Relay(QWidget* widget, std::shared_ptr<QtShellWindow::Shared> shared)
      : QObject(widget), widget_(widget), shared_(std::move(shared)) {
    widget->installEventFilter(this);
    refresh();
    // Published only after the first refresh(), so a thread that finds the relay also finds a
    // filled snapshot.
    std::lock_guard lock(shared_->mutex);
    shared_->relay = this;
  }
  ~Relay() override {
    // Runs as the widget deletes its children. Pointer and snapshot are cleared under one lock, so
    // no thread sees a live relay beside an emptied snapshot.
    std::lock_guard lock(shared_->mutex);
    shared_->relay = nullptr;
    shared_->snapshot = {};
  }

  void refresh() {
    // Measured before the lock is taken, so readers on other threads wait for a plain copy and not
    // for Qt.
    auto snapshot = take(*widget_);
    std::lock_guard lock(shared_->mutex);
    shared_->snapshot = snapshot;
  }
  QWidget& widget() { return *widget_; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::WinIdChange:
      case QEvent::ScreenChangeInternal:
        refresh();
        break;
      default:
        break;
    }
    // False lets the event travel on to the widget; the filter only observes.
    return false;
  }

 private:
  QWidget* widget_;
  std::shared_ptr<QtShellWindow::Shared> shared_;
};

}  // namespace

QtShellWindow::QtShellWindow(std::string label, QWidget* widget)
    : label_(std::move(label)),
      widget_(widget),
      uiThread_(std::this_thread::get_id()),
      shared_(std::make_shared<Shared>()) {
  // The widget owns the relay as its child and deletes it. With a null widget there is no relay,
  // so the snapshot keeps exists = false and queue() refuses changes.
  if (widget) new Relay(widget, shared_);
}

QtShellWindow::Snapshot QtShellWindow::snapshot() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->snapshot;
}

Result<void> QtShellWindow::queue(std::function<void(QWidget&)> change) {
  // Held until the call is posted: ~Relay needs the same mutex, so the relay cannot be destroyed
  // between the null check and invokeMethod(). Posting does not run the change, so the refresh()
  // inside it locks later, without deadlock.
  std::lock_guard lock(shared_->mutex);
  auto* relay = static_cast<Relay*>(shared_->relay);
  if (!relay) return gone();
  // Queued to the relay: if the widget goes first, the call goes with it.
  QMetaObject::invokeMethod(
      relay,
      [relay, change = std::move(change)] {
        change(relay->widget());
        relay->refresh();
      },
      Qt::QueuedConnection);
  // Success means queued, not done; the caller does not hear how the change went.
  return {};
}

Result<void> QtShellWindow::show() {
  // The thread check comes before widget_ is touched, because the UI thread may clear that pointer
  // at any moment. The other methods that use the widget keep the same order.
  if (!onUiThread()) return queue([](QWidget& w) { w.show(); });
  if (!widget_) return gone();
  widget_->show();
  return {};
}

Result<void> QtShellWindow::hide() {
  if (!onUiThread()) return queue([](QWidget& w) { w.hide(); });
  if (!widget_) return gone();
  widget_->hide();
  return {};
}

Result<bool> QtShellWindow::isVisible() const {
  if (!onUiThread()) {
    // May lag behind a queued change: after show() from another thread this still reports the old
    // state until the UI thread has run it.
    auto s = snapshot();
    if (!s.exists) return gone();
    return s.visible;
  }
  if (!widget_) return gone();
  return widget_->isVisible();
}

Result<void> QtShellWindow::setAlwaysOnTop(bool onTop) {
  auto apply = [onTop](QWidget& w) {
    // Changing window flags re-creates the native window, so only touch them on a change.
    if (w.windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop) return;
    // Read before the flag changes, because setWindowFlag() hides the widget; without the show()
    // below, a visible window would vanish.
    const bool visible = w.isVisible();
    w.setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (visible) w.show();
  };
  if (!onUiThread()) return queue(apply);
  if (!widget_) return gone();
  apply(*widget_);
  return {};
}

Result<void> QtShellWindow::setIgnoreCursorEvents(bool ignore, std::function<void()> applied) {
  // The window flag changes the input shape of the existing native window; nothing is
  // re-created.
  auto apply = [ignore, applied = std::move(applied)](QWidget& w) {
    QWindow* window = w.windowHandle();
    if (!window) return false;
    window->setFlag(Qt::WindowTransparentForInput, ignore);
    if (applied) applied();
    return true;
  };
  if (!onUiThread()) {
    // Checked up front because the queued call cannot report back. Should the native window be
    // missing by the time it runs, apply() returns false unheard and `applied` is not called.
    if (!snapshot().hasNativeWindow) return fail("the window has no native window yet");
    return queue([apply = std::move(apply)](QWidget& w) { apply(w); });
  }
  if (!widget_) return gone();
  if (!apply(*widget_)) return fail("the window has no native window yet");
  return {};
}

Result<PhysicalPosition> QtShellWindow::outerPosition() const {
  if (!onUiThread()) {
    auto s = snapshot();
    if (!s.exists) return gone();
    return s.outerPosition;
  }
  if (!widget_) return gone();
  return nativePoint(widget_->screen(), widget_->frameGeometry().topLeft());
}

Result<PhysicalSize> QtShellWindow::outerSize() const {
  if (!onUiThread()) {
    auto s = snapshot();
    if (!s.exists) return gone();
    return s.outerSize;
  }
  if (!widget_) return gone();
  return nativeSize(widget_->screen(), widget_->frameGeometry().size());
}

Result<PhysicalSize> QtShellWindow::innerSize() const {
  if (!onUiThread()) {
    auto s = snapshot();
    if (!s.exists) return gone();
    return s.innerSize;
  }
  if (!widget_) return gone();
  // The widget's own area without the window frame, unlike outerSize(): 300 × 200 at ratio 1.5
  // gives 450 × 300.
  return nativeSize(widget_->screen(), widget_->size());
}

Result<double> QtShellWindow::scaleFactor() const {
  if (!onUiThread()) {
    auto s = snapshot();
    if (!s.exists) return gone();
    return s.scaleFactor;
  }
  if (!widget_) return gone();
  return widget_->devicePixelRatioF();
}

Result<void> QtShellWindow::setPosition(PhysicalPosition position) {
  // The empty name matches no screen, so the point alone picks the scale.
  return setPositionOn(position, {});
}

Result<void> QtShellWindow::setPositionOn(PhysicalPosition position, const std::string& monitor) {
  // Captures copies, since the lambda may run on the UI thread after the caller's string is gone.
  auto apply = [position, monitor](QWidget& w) {
    // The screen that holds the point decides the scale: the one named when it is attached,
    // else the first that holds it, else the window's own.
    const QScreen* screen = w.screen();
    const QScreen* named = nullptr;
    const QScreen* holding = nullptr;
    for (QScreen* candidate : QGuiApplication::screens()) {
      if (!monitor.empty() && candidate->name().toStdString() == monitor) named = candidate;
      const QPoint origin = candidate->geometry().topLeft();
      const PhysicalSize size = nativeSize(candidate, candidate->geometry().size());
      // Bounds are half-open, so a point on a shared edge belongs to the screen that starts there.
      // The 64-bit width keeps the sum signed: for a screen at -1920 and 1920 wide the end is 0
      // and x = -100 lies inside, whereas unsigned arithmetic would turn -100 into a huge number
      // and miss it.
      if (!holding && position.x >= origin.x() && position.x < origin.x() + int64_t{size.width} &&
          position.y >= origin.y() && position.y < origin.y() + int64_t{size.height}) {
        holding = candidate;
      }
    }
    // A named screen wins even when the point lies outside it.
    if (named) {
      screen = named;
    } else if (holding) {
      screen = holding;
    }
    // The inverse of nativePoint(): at origin 1920 and ratio 1.5, native 2070 becomes 1920 + 150 /
    // 1.5 = 2020.
    const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    w.move(toPixels(origin.x() + (position.x - origin.x()) / ratio),
           toPixels(origin.y() + (position.y - origin.y()) / ratio));
  };
  if (!onUiThread()) return queue(apply);
  if (!widget_) return gone();
  apply(*widget_);
  return {};
}

Result<std::optional<Monitor>> QtShellWindow::currentMonitor() const {
  if (!onUiThread()) return fail("displays are known on the UI thread only");
  if (!widget_) return gone();
  return monitorOf(widget_->screen());
}

Result<std::optional<Monitor>> QtShellWindow::primaryMonitor() const {
  if (!onUiThread()) return fail("displays are known on the UI thread only");
  return monitorOf(QGuiApplication::primaryScreen());
}

Result<std::vector<Monitor>> QtShellWindow::availableMonitors() const {
  if (!onUiThread()) return fail("displays are known on the UI thread only");
  std::vector<Monitor> monitors;
  for (QScreen* screen : QGuiApplication::screens()) {
    if (auto monitor = monitorOf(screen)) monitors.push_back(*monitor);
  }
  return monitors;
}

std::uintptr_t QtShellWindow::nativeHandle() const {
  if (!onUiThread()) return 0;
  // winId() creates the native window if there is none yet, so asking can have that side effect; 0
  // means no widget or the wrong thread.
  return widget_ ? static_cast<std::uintptr_t>(widget_->winId()) : 0;
}

}  // namespace kestrel::shell
