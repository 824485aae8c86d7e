// X11: the overlay's stack guard. Window managers stack the windows they manage and leave an
// override-redirect window where it is, so a full-screen game mapped or raised after the
// overlay can land above it (i3 does so). A connection of its own hears every change to the
// stack of top-level windows (SubstructureNotify on the root) and puts the overlay back just
// above the highest managed window; never higher, so a screen locker still covers it.
#include <QGuiApplication>
#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <chrono>
#include <string>

#include "common/diagnostics.h"
#include "shell/platform/overlay_window_setup.h"
// Xlib last: its macros clash with Qt's names.
#include "shell/platform/x11/x11_display.h"
#include "shell/platform/x11/x11_stacking.h"

namespace kestrel::shell {
namespace {

// A window manager that raises its window again each time the overlay goes above it would
// start a fight at full speed: past this many restacks in one second the guard waits for
// the next second.
constexpr int kRestacksPerSecond = 20;

class X11OverlayStackGuard : public OverlayStackGuard {
 public:
  explicit X11OverlayStackGuard(std::function<std::uintptr_t()> nativeWindow)
      : nativeWindow_(std::move(nativeWindow)), display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    Display* display = display_.get();
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XFlush(display);
    notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, &context_,
                     [this] { readEvents(); });
  }

 private:
  void readEvents() {
    Display* display = display_.get();
    const auto ours = static_cast<Window>(nativeWindow_());
    bool restack = false;
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      switch (event.type) {
        case MapNotify:
        case ConfigureNotify:  // also a change of place in the stack
        case CirculateNotify:
        case ReparentNotify:
          // Our own moves and restacks report back here too; they need no answer.
          if (event.type == ConfigureNotify && event.xconfigure.window == ours) break;
          restack = true;
          break;
        default:
          break;
      }
    }
    if (restack && ours != None && overrideRedirectAndShown(ours) && withinBudget()) {
      // On Qt's connection, in order with what Qt asks of the same window.
      auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
      if (Display* qtDisplay = x11 ? x11->display() : nullptr) {
        if (stack_above_managed_windows(qtDisplay, ours)) ++restacks_;
        XFlush(qtDisplay);
      }
    }
    // Events that arrived while this thread read the server's answers sit in Xlib's queue,
    // where the socket notifier does not see them.
    if (XQLength(display) > 0) {
      QMetaObject::invokeMethod(
          &context_, [this] { readEvents(); }, Qt::QueuedConnection);
    }
  }

  bool overrideRedirectAndShown(Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display_.get(), window, &attributes) &&
           attributes.override_redirect && attributes.map_state == IsViewable;
  }

  bool withinBudget() {
    const auto now = std::chrono::steady_clock::now();
    if (now - secondStart_ >= std::chrono::seconds(1)) {
      secondStart_ = now;
      restacks_ = 0;
    }
    if (restacks_ < kRestacksPerSecond) return true;
    if (!warned_) {
      warned_ = true;
      diag("window",
           "another program keeps raising its window over the radio; restacking "
           "at most " +
               std::to_string(kRestacksPerSecond) + " times a second");
    }
    return false;
  }

  std::function<std::uintptr_t()> nativeWindow_;
  DisplayPtr display_;
  std::chrono::steady_clock::time_point secondStart_{};
  int restacks_ = 0;
  bool warned_ = false;
  QObject context_;  // lives on the main thread: where the guard acts
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace

std::unique_ptr<OverlayStackGuard> keep_overlay_on_top(
    std::function<std::uintptr_t()> nativeWindow) {
  return std::make_unique<X11OverlayStackGuard>(std::move(nativeWindow));
}

}  // namespace kestrel::shell
