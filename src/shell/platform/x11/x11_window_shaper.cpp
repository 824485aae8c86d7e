#include "shell/platform/x11/x11_window_shaper.h"

#include <QObject>
#include <QSocketNotifier>
#include <algorithm>
#include <limits>
#include <string>
// Xlib last: its macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>

namespace kestrel::shell {
namespace {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// The connection is this shaper's alone and used on the main thread only, so every error
// on it is one of its own requests: kept here instead of ending the process, as Xlib's
// default handler would for a window that has just gone.
thread_local int lastError = Success;

int keepError(Display*, xError* error, XExtCodes*, int* handled) {
  if (lastError == Success) lastError = error->errorCode;
  *handled = 0;
  return True;
}

class X11WindowShaper : public WindowShaper {
 public:
  explicit X11WindowShaper(const std::string& displayName)
      : display_(XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str())) {
    if (!display_) return;
    Display* display = display_.get();
    if (XExtCodes* codes = XAddExtension(display)) XESetError(display, codes->extension, keepError);
    int shapeEvent = 0, shapeError = 0;
    canShape_ = XShapeQueryExtension(display, &shapeEvent, &shapeError);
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
      XFlush(display);
      notifier_ =
          std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
      QObject::connect(notifier_.get(), &QSocketNotifier::activated, &context_,
                       [this] { readEvents(); });
    }
    compositing_ = XGetSelectionOwner(display, selection_) != None;
    readQueuedLater();
  }

  // Without a connection there is nothing to cut, which is what a blending desktop says.
  bool compositing() const override { return !display_ || compositing_; }

  void watchCompositing(std::function<void()> changed) override { changed_ = std::move(changed); }

  Result<void> cut(std::uintptr_t nativeWindow, const std::vector<PixelRect>& rects) override {
    if (!display_) return fail("no X display");
    if (!canShape_) return fail("the X server has no SHAPE extension");
    std::vector<XRectangle> xrects;
    xrects.reserve(rects.size());
    for (const PixelRect& r : rects) {
      if (r.width <= 0 || r.height <= 0) continue;
      xrects.push_back({clamp<short>(r.x), clamp<short>(r.y), clamp<unsigned short>(r.width),
                        clamp<unsigned short>(r.height)});
    }
    // An empty list is a valid shape: nothing of the window shows.
    return checked([&] {
      XShapeCombineRectangles(display_.get(), static_cast<Window>(nativeWindow), ShapeBounding, 0,
                              0, xrects.data(), static_cast<int>(xrects.size()), ShapeSet,
                              Unsorted);
    });
  }

  Result<void> uncut(std::uintptr_t nativeWindow) override {
    if (!display_) return fail("no X display");
    if (!canShape_) return {};
    return checked([&] {
      XShapeCombineMask(display_.get(), static_cast<Window>(nativeWindow), ShapeBounding, 0, 0,
                        None, ShapeSet);
    });
  }

 private:
  // The protocol's rectangles are 16 bits a field. (Parenthesised: Xlibint.h defines
  // min and max as macros.)
  template <class T>
  static T clamp(int value) {
    return static_cast<T>(
        std::clamp<int>(value, (std::numeric_limits<T>::min)(), (std::numeric_limits<T>::max)()));
  }

  // Runs `requests` and waits for the server's answer, so a refusal is reported.
  template <class Requests>
  Result<void> checked(Requests requests) {
    lastError = Success;
    requests();
    XSync(display_.get(), False);
    readQueuedLater();
    const int error = lastError;
    lastError = Success;
    if (error == BadWindow) return fail("the window is gone");
    if (error != Success)
      return fail("the X server refused the shape (error " + std::to_string(error) + ")");
    return {};
  }

  // Main thread: the selection's owner changed, went or closed its connection. The owner
  // is asked again rather than read from the event, which also settles a burst of them.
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
  bool canShape_ = false;
  Atom selection_ = None;
  bool compositing_ = false;
  int fixesEvent_ = 0;
  std::function<void()> changed_;
  QObject context_;  // lives on the main thread: where the watcher runs
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace

std::unique_ptr<WindowShaper> make_x11_window_shaper(std::string displayName) {
  return std::make_unique<X11WindowShaper>(displayName);
}

}  // namespace kestrel::shell
