// A combination is one passive grab of its key with its modifiers on the root window, once
// for every state of Caps Lock and Num Lock, since the X server compares the whole modifier
// state. A grab that another client holds fails with BadAccess: that combination belongs to
// another application. Errors are caught on this connection alone (an extension error hook
// armed by the registering thread), so no process-wide handler changes hands.
#include "shell/platform/x11/x11_global_shortcuts.h"

#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>
// Xlib last: its macros clash with Qt's names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>

#include "shell/platform/x11/x11_display.h"

namespace kestrel::shell {
namespace {

// Where the registering thread wants the error code of its grabs; empty otherwise, and
// errors then go on to the process's handler as usual.
thread_local int* armedErrorCode = nullptr;

int catchArmedError(Display*, xError* error, XExtCodes*, int* handled) {
  if (!armedErrorCode) return False;
  if (*armedErrorCode == Success) *armedErrorCode = error->errorCode;
  *handled = 0;
  return True;
}

// Runs `requests` and waits for the server's answer; the first error code, or Success.
template <class Requests>
int checked(Display* display, Requests requests) {
  int code = Success;
  armedErrorCode = &code;
  requests();
  XSync(display, False);
  armedErrorCode = nullptr;
  return code;
}

std::optional<std::string> keysymName(const std::string& key) {
  static const std::pair<const char*, const char*> kNames[] = {
      {"Space", "space"},
      {"Tab", "Tab"},
      {"Enter", "Return"},
      {"Escape", "Escape"},
      {"Backspace", "BackSpace"},
      {"Delete", "Delete"},
      {"Insert", "Insert"},
      {"Home", "Home"},
      {"End", "End"},
      {"PageUp", "Prior"},
      {"PageDown", "Next"},
      {"Up", "Up"},
      {"Down", "Down"},
      {"Left", "Left"},
      {"Right", "Right"},
      {"Plus", "plus"},
      {"Minus", "minus"},
      {"Equal", "equal"},
      {"Comma", "comma"},
      {"Period", "period"},
      {"Slash", "slash"},
      {"Backslash", "backslash"},
      {"Semicolon", "semicolon"},
      {"Quote", "apostrophe"},
      {"Backquote", "grave"},
      {"BracketLeft", "bracketleft"},
      {"BracketRight", "bracketright"},
  };
  for (auto [name, keysym] : kNames) {
    if (key == name) return std::string(keysym);
  }
  if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') {
    return std::string(1, static_cast<char>(key[0] - 'A' + 'a'));
  }
  if (key.size() == 1 || key[0] == 'F') return key;  // digits, F1 to F24
  return std::nullopt;
}

unsigned int xModifiers(uint32_t modifiers) {
  unsigned int mask = 0;
  if (modifiers & kShortcutControl) mask |= ControlMask;
  if (modifiers & kShortcutShift) mask |= ShiftMask;
  if (modifiers & kShortcutAlt) mask |= Mod1Mask;
  if (modifiers & kShortcutSuper) mask |= Mod4Mask;
  return mask;
}

// The modifier bit Num Lock sets on this server (usually Mod2).
unsigned int numLockMask(Display* display) {
  unsigned int mask = 0;
  const KeyCode numLock = XKeysymToKeycode(display, XStringToKeysym("Num_Lock"));
  XModifierKeymap* map = XGetModifierMapping(display);
  if (!map) return Mod2Mask;
  for (int modifier = 0; modifier < 8; ++modifier) {
    for (int k = 0; k < map->max_keypermod; ++k) {
      if (numLock && map->modifiermap[modifier * map->max_keypermod + k] == numLock) {
        mask = 1u << modifier;
      }
    }
  }
  XFreeModifiermap(map);
  return mask ? mask : Mod2Mask;
}

class X11GlobalShortcuts : public GlobalShortcutService {
 public:
  explicit X11GlobalShortcuts(const std::string& displayName)
      : display_(XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str())) {
    if (!display_) return;
    Display* display = display_.get();
    XExtCodes* codes = XAddExtension(display);
    if (codes) XESetError(display, codes->extension, catchArmedError);
    // A held key then repeats as presses alone instead of release and press pairs.
    XkbSetDetectableAutoRepeat(display, True, nullptr);
    lockMasks_ = {0, LockMask, numLockMask(display), LockMask | numLockMask(display)};
    notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, &context_,
                     [this] { deliverPending(); });
  }

  Result<void> registerShortcut(const Shortcut& shortcut, ShortcutHandler handler) override {
    std::unique_lock lock(mutex_);
    if (!display_) return fail("no X display");
    Display* display = display_.get();
    auto name = keysymName(shortcut.key);
    const KeySym keysym = name ? XStringToKeysym(name->c_str()) : NoSymbol;
    const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
    if (!keycode) return fail("no key of this keyboard types " + shortcut.key);
    const unsigned int mask = xModifiers(shortcut.modifiers);
    for (const Entry& entry : entries_) {
      if (entry.keycode == keycode && entry.mask == mask) return fail("already registered");
    }
    const Window root = DefaultRootWindow(display);
    const int error = checked(display, [&] {
      for (unsigned int lockMask : lockMasks_) {
        XGrabKey(display, keycode, mask | lockMask, root, False, GrabModeAsync, GrabModeAsync);
      }
    });
    if (error != Success) {
      ungrab(keycode, mask);
      if (error == BadAccess) return fail("the combination is held by another application");
      return fail("the X server refused the key grab (error " + std::to_string(error) + ")");
    }
    entries_.push_back({shortcut, keycode, mask, std::move(handler), false});
    lock.unlock();
    // Events that arrived while this thread read the server's answer wait in Xlib's queue,
    // where the socket notifier does not see them.
    QMetaObject::invokeMethod(
        &context_, [this] { deliverPending(); }, Qt::QueuedConnection);
    return {};
  }

  Result<void> unregisterShortcut(const Shortcut& shortcut) override {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->shortcut != shortcut) continue;
      ungrab(it->keycode, it->mask);
      entries_.erase(it);
      return {};
    }
    return fail("not registered");
  }

 private:
  struct Entry {
    Shortcut shortcut;
    KeyCode keycode;
    unsigned int mask;
    ShortcutHandler handler;
    bool down;
  };

  void ungrab(KeyCode keycode, unsigned int mask) {
    Display* display = display_.get();
    checked(display, [&] {
      for (unsigned int lockMask : lockMasks_) {
        XUngrabKey(display, keycode, mask | lockMask, DefaultRootWindow(display));
      }
    });
  }

  // Main thread: hands each press and release of a registered combination to its handler,
  // outside the lock, so that a handler may register or unregister.
  void deliverPending() {
    std::vector<std::pair<ShortcutHandler, ShortcutState>> calls;
    {
      std::lock_guard lock(mutex_);
      Display* display = display_.get();
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != KeyPress && event.type != KeyRelease) continue;
        const unsigned int mask =
            event.xkey.state & (ControlMask | ShiftMask | Mod1Mask | Mod4Mask);
        const bool pressed = event.type == KeyPress;
        for (Entry& entry : entries_) {
          if (entry.keycode != event.xkey.keycode) continue;
          // The release counts whatever modifiers were let go first.
          if (pressed ? entry.mask != mask : !entry.down) continue;
          // A held key repeats its press: only the first one counts.
          if (pressed && entry.down) break;
          entry.down = pressed;
          calls.emplace_back(entry.handler,
                             pressed ? ShortcutState::Pressed : ShortcutState::Released);
          break;
        }
      }
    }
    for (auto& [handler, state] : calls) handler(state);
  }

  DisplayPtr display_;
  std::mutex mutex_;
  std::vector<unsigned int> lockMasks_;
  std::vector<Entry> entries_;
  QObject context_;  // lives on the main thread: where deliveries run
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace

std::unique_ptr<GlobalShortcutService> make_x11_global_shortcuts(std::string displayName) {
  return std::make_unique<X11GlobalShortcuts>(displayName);
}

}  // namespace kestrel::shell
