#include "shell/platform/x11/x11_compositing_watch.h"

#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <string>
// Xlib last: its macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include "shell/platform/x11/x11_display.h"

namespace kestrel::shell {
namespace {

class X11CompositingWatch : public CompositingWatch {
 public:
  explicit X11CompositingWatch(const std::string& displayName)
      : display_(XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str())) {
    if (!display_) return;
    Display* display = display_.get();
    const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    selection_ = XInternAtom(display, selection.c_str(), False);
    // Watching starts before the owner is first asked, so no change falls in between.
    int fixesError = 0, major = 5, minor = 0;
    if (XFixesQueryExtension(display, &fixesEvent_, &fixesError) &&
        XFixesQueryVersion(display, &major, &minor)) {
      XFixesSelectSelectionInput(display, DefaultRootWindow(display), selection_,
                                 XFixesSetSelectionOwnerNotifyMask |
                                     XFixesSelectionWindowDestroyNotifyMask |
                                     XFixesSelectionClientCloseNotifyMask);
      notifier_ =
          std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
      QObject::connect(notifier_.get(), &QSocketNotifier::activated, &context_,
                       [this] { readEvents(); });
    }
    compositing_ = XGetSelectionOwner(display, selection_) != None;
    readQueuedLater();
  }

  // Without a connection there is nothing to learn, and nothing is cut on a guess.
  bool compositing() const override { return !display_ || compositing_; }

  void watch(std::function<void()> changed) override { changed_ = std::move(changed); }

 private:
  // Main thread: the selection's owner changed, went or closed its connection. The owner is
  // asked again rather than read from the event, which also settles a burst of them.
  void readEvents() {
    Display* display = display_.get();
    bool selectionEvent = false;
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == fixesEvent_ + XFixesSelectionNotify) selectionEvent = true;
    }
    if (!selectionEvent) return;
    const bool now = XGetSelectionOwner(display, selection_) != None;
    readQueuedLater();
    if (now == compositing_) return;
    compositing_ = now;
    if (changed_) changed_();
  }

  // Events that arrived while a request waited for its answer sit in Xlib's queue, where
  // the socket notifier does not see them.
  void readQueuedLater() {
    if (!notifier_ || XQLength(display_.get()) == 0) return;
    QMetaObject::invokeMethod(
        &context_, [this] { readEvents(); }, Qt::QueuedConnection);
  }

  DisplayPtr display_;
  Atom selection_ = None;
  bool compositing_ = false;
  int fixesEvent_ = 0;
  std::function<void()> changed_;
  QObject context_;  // lives on the main thread: where the watcher runs
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace

std::unique_ptr<CompositingWatch> make_x11_compositing_watch(std::string displayName) {
  return std::make_unique<X11CompositingWatch>(displayName);
}

}  // namespace kestrel::shell
