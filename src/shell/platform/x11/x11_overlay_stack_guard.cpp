// X11: the overlay's stack guard. Window managers stack the windows they manage and leave an
// override-redirect window where it is, so a full-screen game mapped or raised after the
// overlay can land above it (i3 does so). A connection of its own hears every change to the
// stack of top-level windows (SubstructureNotify on the root) and puts the overlay back just
// above the highest managed window; never higher, so a screen locker still covers it. A
// window that fights back is answered at most RestackBudget's rate, and always in the end.
#include <QGuiApplication>
#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <string>

#include "common/diagnostics.h"
#include "shell/platform/overlay_window_setup.h"
#include "shell/platform/restack_budget.h"
// Xlib last: its macros clash with Qt's names.
#include "shell/platform/x11/x11_display.h"
#include "shell/platform/x11/x11_stacking.h"

namespace kestrel::shell {
namespace {

int64_t monotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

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
    deferred_.setSingleShot(true);
    deferred_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deferred_, &QTimer::timeout, &context_, [this] { restackIfBelow(); });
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
    if (restack) restackIfBelow();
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

  // Puts the overlay back above the highest managed window when one is above it, at once
  // while the budget allows, else once the budget's second is over.
  void restackIfBelow() {
    if (deferred_.isActive()) return;  // already waiting for the budget: that restack will do
    const auto ours = static_cast<Window>(nativeWindow_());
    if (ours == None || !overrideRedirectAndShown(ours)) return;
    // On Qt's connection, in order with what Qt asks of the same window.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* qtDisplay = x11 ? x11->display() : nullptr;
    if (!qtDisplay) return;
    const Window above = highest_managed_window_above(qtDisplay, ours);
    if (above == None) return;
    const RestackBudget::Verdict verdict = budget_.ask(monotonicMs());
    if (verdict.fightBegins) {
      diag("window",
           "another program keeps raising its window over the radio; restacking at most " +
               std::to_string(RestackBudget::kPerWindow) + " times a second");
    }
    if (verdict.waitMs > 0) {
      deferred_.start(static_cast<int>(verdict.waitMs));
      return;
    }
    XWindowChanges changes{};
    changes.sibling = above;
    changes.stack_mode = Above;
    XConfigureWindow(qtDisplay, ours, CWSibling | CWStackMode, &changes);
    XFlush(qtDisplay);
  }

  std::function<std::uintptr_t()> nativeWindow_;
  DisplayPtr display_;
  RestackBudget budget_;
  QTimer deferred_;  // the restack that waits for the budget's second to end
  QObject context_;  // lives on the main thread: where the guard acts
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace

std::unique_ptr<OverlayStackGuard> keep_overlay_on_top(
    std::function<std::uintptr_t()> nativeWindow) {
  return std::make_unique<X11OverlayStackGuard>(std::move(nativeWindow));
}

}  // namespace kestrel::shell
