// A combination is one passive grab of its key with its modifiers on the root window, once
// for every state of Caps Lock and Num Lock, since the X server compares the whole modifier
// state. A grab that another client holds fails with BadAccess: that combination belongs to
// another application. Errors are caught on this connection alone (an extension error hook
// armed by the registering thread), so no process-wide handler changes hands.
//
// A passive grab never fires while another client holds the whole keyboard (a full-screen
// game's active grab), so the same connection also hears the raw key events of XInput2,
// which reach it through any grab, the way push-to-talk hears its key: a registered key
// pressed with exactly its modifiers held counts too. When both routes report a press,
// ShortcutPressDedup keeps one. A keyboard layout or modifier change (MappingNotify) moves
// the key or the Num Lock bit: the grabs are taken again on the new key and masks.
#include "shell/platform/x11/x11_global_shortcuts.h"

#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <array>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "common/diagnostics.h"
#include "shell/platform/shortcut_press_dedup.h"
// Xlib last: its macros clash with Qt's names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/extensions/XInput2.h>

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

unsigned int xModifiers(uint32_t modifiers) {
  unsigned int mask = 0;
  if (modifiers & kShortcutControl) mask |= ControlMask;
  if (modifiers & kShortcutShift) mask |= ShiftMask;
  if (modifiers & kShortcutAlt) mask |= Mod1Mask;
  if (modifiers & kShortcutSuper) mask |= Mod4Mask;
  return mask;
}

constexpr unsigned int kComparedModifiers = ControlMask | ShiftMask | Mod1Mask | Mod4Mask;

// What the keyboard's modifier keys mean now: the bit Num Lock sets (usually Mod2) and, for
// each key code, the compared modifier it holds down, if any.
struct ModifierMap {
  unsigned int numLock = Mod2Mask;
  std::array<unsigned int, 256> ofKey{};

  static ModifierMap read(Display* display) {
    ModifierMap result;
    const KeyCode numLock = XKeysymToKeycode(display, XStringToKeysym("Num_Lock"));
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map) return result;
    unsigned int numLockMask = 0;
    for (int modifier = 0; modifier < 8; ++modifier) {
      for (int k = 0; k < map->max_keypermod; ++k) {
        const KeyCode key = map->modifiermap[modifier * map->max_keypermod + k];
        if (!key) continue;
        if (key == numLock) numLockMask = 1u << modifier;
        result.ofKey[key] |= (1u << modifier) & kComparedModifiers;
      }
    }
    XFreeModifiermap(map);
    if (numLockMask) result.numLock = numLockMask;
    return result;
  }
};

// The XInput2 opcode when the server delivers raw key events through other clients' grabs
// (version 2.1 and later); none otherwise.
std::optional<int> rawKeyEvents(Display* display) {
  int opcode = 0, event = 0, error = 0;
  if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error)) return {};
  int major = 2, minor = 2;
  if (XIQueryVersion(display, &major, &minor) != Success) return {};
  if (major < 2 || (major == 2 && minor < 1)) return {};
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawKeyPress);
  XISetMask(bits, XI_RawKeyRelease);
  XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
  XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
  return opcode;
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
    readModifiers();
    xiOpcode_ = rawKeyEvents(display);
    XFlush(display);
    notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, &context_,
                     [this] { deliverPending(); });
  }

  Result<void> registerShortcut(const Shortcut& shortcut, ShortcutHandler handler) override {
    std::unique_lock lock(mutex_);
    if (!display_) return fail("no X display");
    const KeyCode keycode = keycodeOf(shortcut.key);
    if (!keycode) return fail("no key of this keyboard types " + shortcut.key);
    const unsigned int mask = xModifiers(shortcut.modifiers);
    for (const Entry& entry : entries_) {
      if (entry.keycode == keycode && entry.mask == mask) return fail("already registered");
    }
    if (auto grabbed = grab(keycode, mask); !grabbed) return grabbed;
    entries_.push_back({shortcut, keycode, mask, std::move(handler), false, {}});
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
      if (it->keycode) ungrab(it->keycode, it->mask);
      entries_.erase(it);
      return {};
    }
    return fail("not registered");
  }

 private:
  struct Entry {
    Shortcut shortcut;
    KeyCode keycode;  // 0 while no key of the keyboard types it
    unsigned int mask;
    ShortcutHandler handler;
    bool down;
    ShortcutPressDedup presses;
  };
  using Calls = std::vector<std::pair<ShortcutHandler, ShortcutState>>;

  KeyCode keycodeOf(const std::string& key) {
    auto name = keysym_name(key);
    const KeySym keysym = name ? XStringToKeysym(name->c_str()) : NoSymbol;
    return keysym == NoSymbol ? 0 : XKeysymToKeycode(display_.get(), keysym);
  }

  void readModifiers() {
    modifiers_ = ModifierMap::read(display_.get());
    lockMasks_ = {0, LockMask, modifiers_.numLock, LockMask | modifiers_.numLock};
  }

  Result<void> grab(KeyCode keycode, unsigned int mask) {
    Display* display = display_.get();
    const Window root = DefaultRootWindow(display);
    const int error = checked(display, [&] {
      for (unsigned int lockMask : lockMasks_) {
        XGrabKey(display, keycode, mask | lockMask, root, False, GrabModeAsync, GrabModeAsync);
      }
    });
    if (error == Success) return {};
    ungrab(keycode, mask);
    if (error == BadAccess) return fail("the combination is held by another application");
    return fail("the X server refused the key grab (error " + std::to_string(error) + ")");
  }

  void ungrab(KeyCode keycode, unsigned int mask) {
    Display* display = display_.get();
    checked(display, [&] {
      for (unsigned int lockMask : lockMasks_) {
        XUngrabKey(display, keycode, mask | lockMask, DefaultRootWindow(display));
      }
    });
  }

  // The keyboard's mapping changed: the key may have moved and Num Lock may set another bit.
  // Every grab is let go under the old masks and taken again on today's key and masks.
  void regrabAll() {
    for (Entry& entry : entries_) {
      if (entry.keycode) ungrab(entry.keycode, entry.mask);
    }
    // Key codes name physical keys, so the keys held now stay held; only what they mean
    // may have changed.
    readModifiers();
    for (Entry& entry : entries_) {
      entry.keycode = keycodeOf(entry.shortcut.key);
      entry.down = false;
      if (!entry.keycode) {
        diag("window", "after a keyboard change no key types " + entry.shortcut.key +
                           "; its global shortcut waits for one");
      } else if (auto grabbed = grab(entry.keycode, entry.mask); !grabbed) {
        // The raw route still hears it, through any grab.
        diag("window", "could not take a global shortcut again after a keyboard change",
             grabbed.error());
      }
    }
  }

  // A press of `keycode` with exactly `mask` held, stamped `time` by the server, from
  // either route.
  void press(KeyCode keycode, unsigned int mask, Time time, Calls& calls) {
    for (Entry& entry : entries_) {
      if (entry.keycode != keycode || entry.mask != mask) continue;
      if (!entry.presses.firstSighting(time)) return;  // the other route's report
      // A held key repeats its press: only the first one counts.
      if (entry.down) return;
      entry.down = true;
      calls.emplace_back(entry.handler, ShortcutState::Pressed);
      return;
    }
  }

  // The release counts whatever modifiers were let go first; the second route's is late.
  void release(KeyCode keycode, Calls& calls) {
    for (Entry& entry : entries_) {
      if (entry.keycode != keycode || !entry.down) continue;
      entry.down = false;
      calls.emplace_back(entry.handler, ShortcutState::Released);
      return;
    }
  }

  // The compared modifiers that the keys held now set, as raw events told them.
  unsigned int heldModifiers() const {
    unsigned int mask = 0;
    for (size_t key = 0; key < held_.size(); ++key) {
      if (held_[key]) mask |= modifiers_.ofKey[key];
    }
    return mask;
  }

  void rawKey(XGenericEventCookie& cookie, Calls& calls) {
    if (!XGetEventData(display_.get(), &cookie)) return;
    const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
    const auto keycode = static_cast<KeyCode>(raw->detail);
    const bool pressed = cookie.evtype == XI_RawKeyPress;
    if (pressed && !(raw->flags & XIKeyRepeat)) {
      press(keycode, heldModifiers(), raw->time, calls);
    } else if (!pressed) {
      release(keycode, calls);
    }
    held_[keycode] = pressed;
    XFreeEventData(display_.get(), &cookie);
  }

  // Main thread: hands each press and release of a registered combination to its handler,
  // outside the lock, so that a handler may register or unregister.
  void deliverPending() {
    Calls calls;
    {
      std::lock_guard lock(mutex_);
      Display* display = display_.get();
      bool mappingChanged = false;
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MappingNotify) {
          XRefreshKeyboardMapping(&event.xmapping);
          mappingChanged |= event.xmapping.request != MappingPointer;
        } else if (event.type == GenericEvent && xiOpcode_ &&
                   event.xcookie.extension == *xiOpcode_) {
          rawKey(event.xcookie, calls);
        } else if (event.type == KeyPress) {
          press(static_cast<KeyCode>(event.xkey.keycode), event.xkey.state & kComparedModifiers,
                event.xkey.time, calls);
        } else if (event.type == KeyRelease) {
          release(static_cast<KeyCode>(event.xkey.keycode), calls);
        }
      }
      // Once for a burst: a layout switch reports several changes.
      if (mappingChanged) {
        regrabAll();
        // Events that arrived while the grabs waited for the server's answers sit in
        // Xlib's queue, where the socket notifier does not see them.
        if (XQLength(display) > 0) {
          QMetaObject::invokeMethod(
              &context_, [this] { deliverPending(); }, Qt::QueuedConnection);
        }
      }
    }
    for (auto& [handler, state] : calls) handler(state);
  }

  DisplayPtr display_;
  std::mutex mutex_;
  ModifierMap modifiers_;
  std::vector<unsigned int> lockMasks_;
  std::optional<int> xiOpcode_;
  std::array<bool, 256> held_{};
  std::vector<Entry> entries_;
  QObject context_;  // lives on the main thread: where deliveries run
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace

std::unique_ptr<GlobalShortcutService> make_x11_global_shortcuts(std::string displayName) {
  return std::make_unique<X11GlobalShortcuts>(displayName);
}

}  // namespace kestrel::shell
