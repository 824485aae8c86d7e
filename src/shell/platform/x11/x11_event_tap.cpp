// "Permission" on X11 is an X server that offers XInput2: without it (no X server, or one
// too old) the tap loop keeps asking every 5 seconds. A lost X connection is this tap's
// disable notice: Xlib's exit on I/O errors is replaced by a flag, and the loop builds a
// new tap on a new connection 5 seconds later.
#include "shell/platform/x11/x11_event_tap.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>

#include "common/diagnostics.h"
#include "shell/platform/x11/x11_input_translation.h"
// Xlib last: its internal header defines macros that clash with the standard library.
#include <X11/Xlib.h>
#include <X11/Xlibint.h>  // the display's exit handler, to tell the tap's connections apart
#include <X11/extensions/XInput2.h>

#include "shell/platform/x11/x11_display.h"

namespace kestrel::shell {
namespace {

// A pipe whose ends close with it.
class Pipe {
 public:
  Pipe() {
    if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) fds_[0] = fds_[1] = -1;
  }
  ~Pipe() {
    for (int fd : fds_) {
      if (fd >= 0) close(fd);
    }
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  int readEnd() const { return fds_[0]; }
  void signal() const {
    const char byte = 1;
    (void)!write(fds_[1], &byte, 1);
  }
  void drain() const {
    char buffer[64];
    while (read(fds_[0], buffer, sizeof buffer) > 0) {
    }
  }

 private:
  int fds_[2] = {-1, -1};
};

struct XInput {
  int opcode = 0;
};

// The XInput2 opcode when the server offers version 2.0 or later. Asks for 2.2: from 2.1
// on, raw events reach this client even while another client (a full-screen game) has
// grabbed the keyboard or the pointer.
std::optional<XInput> queryXInput2(Display* display) {
  XInput xi;
  int event = 0, error = 0;
  if (!XQueryExtension(display, "XInputExtension", &xi.opcode, &event, &error)) return {};
  int major = 2, minor = 2;
  if (XIQueryVersion(display, &major, &minor) != Success || major < 2) return {};
  return xi;
}

void onConnectionLost(Display*, void* flag) {
  static_cast<std::atomic<bool>*>(flag)->store(true);
}

// Xlib calls the process-wide I/O error handler before the display's exit handler, and
// the default one (and Qt's, which calls it) ends the process. For the tap's connections
// this one returns instead; every other connection keeps the handler it had.
XIOErrorHandler previousIoErrorHandler = nullptr;

int survivingIoErrorHandler(Display* display) {
  if (display->exit_handler == &onConnectionLost) return 0;
  return previousIoErrorHandler ? previousIoErrorHandler(display) : 0;
}

void installSurvivingIoErrorHandler() {
  static std::once_flag once;
  std::call_once(once,
                 [] { previousIoErrorHandler = XSetIOErrorHandler(survivingIoErrorHandler); });
}

class X11EventTap : public TapSource {
 public:
  X11EventTap(std::string displayName, bool waylandSession)
      : displayName_(std::move(displayName)), waylandSession_(waylandSession) {}
  ~X11EventTap() override { tearDown(); }

  bool permitted(bool prompt) override {
    if (prompt && waylandSession_) {
      diag("ptt",
           "this is a Wayland session: global push-to-talk hears only keys and buttons that "
           "go to X11 applications");
    }
    // A server that goes away during the probe must not take the process with it. (The
    // flag outlives the connection, whose closing may still report the loss.)
    std::atomic<bool> lost{false};
    DisplayPtr display(open());
    if (!display) return false;
    installSurvivingIoErrorHandler();
    XSetIOErrorExitHandler(display.get(), &onConnectionLost, &lost);
    return queryXInput2(display.get()) && !lost;
  }

  std::string permissionMissingMessage() const override {
    return "No X server with the XInput2 extension could be reached. Global push-to-talk is "
           "OFF until one can; the on-screen PTT bar still works.";
  }

  bool create() override {
    stop_.drain();
    lost_ = false;
    display_.reset(open());
    if (!display_) return false;
    // Without these, Xlib ends the whole process when the connection breaks.
    installSurvivingIoErrorHandler();
    XSetIOErrorExitHandler(display_.get(), &onConnectionLost, &lost_);
    auto xi = queryXInput2(display_.get());
    if (!xi) {
      display_.reset();
      return false;
    }
    xiOpcode_ = xi->opcode;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawButtonRelease);
    XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
    XISelectEvents(display_.get(), DefaultRootWindow(display_.get()), &mask, 1);
    XSync(display_.get(), False);
    translator_ = {};
    return !lost_;
  }

  void run(const TapEventSink& sink) override {
    if (!display_) return;
    Display* display = display_.get();
    const int xFd = ConnectionNumber(display);
    for (;;) {
      while (!lost_ && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (handle(event, sink) == TapVerdict::Reinstall) return;
      }
      if (lost_) {
        if (sink({.type = TapEventType::ConnectionLost}) == TapVerdict::Reinstall) return;
        // A sink that keeps a dead tap has nothing more to wait for but the stop.
        waitForStop();
        return;
      }
      // A key's release waits briefly for the press that would make it auto-repeat.
      const auto expiry = translator_.msUntilExpiry(nowMs());
      pollfd fds[] = {{xFd, POLLIN, 0}, {stop_.readEnd(), POLLIN, 0}};
      const int ready = poll(fds, 2, expiry ? static_cast<int>(*expiry) : -1);
      if (ready < 0) continue;  // interrupted by a signal
      if (fds[1].revents) return;
      if (ready == 0 && deliver(translator_.expire(nowMs()), sink) == TapVerdict::Reinstall) return;
      // The X connection has input, or it hung up: XPending reads it either way, and a hang
      // up arrives as the exit handler's flag.
    }
  }

  void stop() override { stop_.signal(); }

  void tearDown() override {
    // A connection that broke is closed all the same: Xlib skips the requests and frees it.
    display_.reset();
  }

 private:
  Display* open() const {
    return XOpenDisplay(displayName_.empty() ? nullptr : displayName_.c_str());
  }

  void waitForStop() {
    pollfd fd{stop_.readEnd(), POLLIN, 0};
    while (poll(&fd, 1, -1) < 0) {
    }
  }

  TapVerdict handle(XEvent& event, const TapEventSink& sink) {
    XGenericEventCookie& cookie = event.xcookie;
    if (cookie.type != GenericEvent || cookie.extension != xiOpcode_) return TapVerdict::Continue;
    if (!XGetEventData(display_.get(), &cookie)) return TapVerdict::Continue;
    const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
    const auto detail = static_cast<uint32_t>(raw->detail);
    const auto serverTime = static_cast<uint64_t>(raw->time);
    TapEvents translated;
    switch (cookie.evtype) {
      case XI_RawKeyPress:
        translated = translator_.keyPress(detail, serverTime, nowMs());
        break;
      case XI_RawKeyRelease:
        translated = translator_.keyRelease(detail, serverTime, nowMs());
        break;
      case XI_RawButtonPress:
        translated = translator_.buttonPress(detail);
        break;
      case XI_RawButtonRelease:
        translated = translator_.buttonRelease(detail);
        break;
      default:
        break;
    }
    XFreeEventData(display_.get(), &cookie);
    return deliver(translated, sink);
  }

  static TapVerdict deliver(const TapEvents& events, const TapEventSink& sink) {
    for (const TapEvent& event : events) {
      if (sink(event) == TapVerdict::Reinstall) return TapVerdict::Reinstall;
    }
    return TapVerdict::Continue;
  }

  static int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }

  const std::string displayName_;
  const bool waylandSession_;
  Pipe stop_;
  DisplayPtr display_;
  int xiOpcode_ = 0;
  X11InputTranslator translator_;
  // Set by Xlib's exit handler, on this tap's own thread.
  std::atomic<bool> lost_{false};
};

}  // namespace

std::shared_ptr<TapSource> make_x11_event_tap(std::string displayName, bool waylandSession) {
  return std::make_shared<X11EventTap>(std::move(displayName), waylandSession);
}

}  // namespace kestrel::shell
