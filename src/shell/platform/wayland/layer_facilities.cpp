#include "shell/platform/wayland/layer_facilities.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <set>

namespace kestrel::shell {
namespace {

class LayerInputShape : public InputShape {
 public:
  explicit LayerInputShape(LayerOverlay& overlay) : overlay_(overlay) {}

  // The surface is the overlay's own; the X11 window id the callers pass means nothing here.
  Result<void> set(std::uintptr_t, const InputRegion& region) override {
    overlay_.setInputRegion(region);
    return {};
  }

 private:
  LayerOverlay& overlay_;
};

// Hands the overlay window's events to a function, returning false (the window still gets
// them).
class EventTap : public QObject {
 public:
  explicit EventTap(std::function<void(QEvent&)> onEvent) : onEvent_(std::move(onEvent)) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    onEvent_(*event);
    return false;
  }

 private:
  std::function<void(QEvent&)> onEvent_;
};

// Asked for the keyboard, the surface takes it at once (exclusive); once it has it, it holds
// it on demand, so that the compositor hands it to whatever the user clicks next, and from
// then on the radio asks for none: a click on a control never takes it from the game. A
// compositor that does not hand it over soon (a seat without a keyboard) gets none again,
// since an exclusive surface would keep the keyboard from every window the user clicks.
class LayerKeyboardFocus : public KeyboardFocus {
 public:
  explicit LayerKeyboardFocus(LayerOverlay& overlay) : overlay_(overlay) {
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, &context_,
                     [this](QWindow* focused) { focusMoved(focused); });
    overlay_.window().installEventFilter(&pointerAndKeys_);
  }

  void take(std::uintptr_t) override {
    taken_ = true;
    held_ = false;
    overlay_.setKeyboard(LayerOverlay::Keyboard::Exclusive);
    const unsigned generation = ++generation_;
    if (QGuiApplication::focusWindow() == &overlay_.window()) {
      // Given already, with the click that asks for it (kwin_wayland 5.27).
      focusMoved(&overlay_.window());
      return;
    }
    QTimer::singleShot(kHandOverWait, &context_, [this, generation] {
      if (generation == generation_ && taken_ && !held_) giveBack(0);
    });
  }

  void giveBack(std::uintptr_t) override {
    pointerOut_ = false;
    taken_ = false;
    held_ = false;
    overlay_.setKeyboard(LayerOverlay::Keyboard::None);
  }

  bool holds(std::uintptr_t) override {
    return QGuiApplication::focusWindow() == &overlay_.window();
  }

 private:
  void focusMoved(QWindow* focused) {
    if (!taken_) {
      // Not asked for: the compositor gave it with a click on a control (kwin_wayland 5.27).
      if (focused == &overlay_.window()) overlay_.returnKeyboard();
      return;
    }
    if (focused == &overlay_.window()) {
      held_ = true;
      overlay_.setKeyboard(LayerOverlay::Keyboard::OnDemand);
    } else if (held_) {
      giveBack(0);
    }
  }

  // sway gives a layer surface that holds the keyboard back its focus after any other window
  // takes it (the game logs focus-in, then focus-out at once), so the focus change that
  // gives the keyboard back never comes there. The pointer leaving the radio says the user
  // is done with it: the keyboard goes back then, or once the last key held comes up.
  void watch(QEvent& event) {
    switch (event.type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        auto& key = static_cast<QKeyEvent&>(event);
        if (key.isAutoRepeat()) break;
        if (event.type() == QEvent::KeyPress) {
          keysHeld_.insert(key.nativeScanCode());
        } else {
          keysHeld_.erase(key.nativeScanCode());
        }
        if (pointerOut_ && keysHeld_.empty() && taken_) giveBack(0);
        break;
      }
      case QEvent::Enter:
        pointerOut_ = false;
        break;
      case QEvent::Leave: {
        if (!taken_) break;
        // A drag or a click still held keeps the pointer's focus; its release comes first.
        if (QGuiApplication::mouseButtons() != Qt::NoButton) break;
        pointerOut_ = true;
        // A pointer unplugged leaves too, with its seat telling of it just after: that is no
        // sign that the user went elsewhere.
        const unsigned generation = generation_;
        QTimer::singleShot(kLeaveSettle, &context_, [this, generation] {
          if (generation != generation_ || !taken_ || !pointerOut_) return;
          if (!overlay_.pointerPresent()) {
            pointerOut_ = false;
            return;
          }
          if (keysHeld_.empty()) giveBack(0);
        });
        break;
      }
      case QEvent::FocusOut:
      case QEvent::Hide:
        keysHeld_.clear();
        break;
      default:
        break;
    }
  }

  static constexpr std::chrono::milliseconds kHandOverWait{1000};
  static constexpr std::chrono::milliseconds kLeaveSettle{150};

  LayerOverlay& overlay_;
  QObject context_;          // ends the connection and the timer with this object
  unsigned generation_ = 0;  // of take(): a later one outdates an earlier one's wait
  bool taken_ = false;       // asked for by take() and not given back
  bool held_ = false;        // the compositor has given it since
  bool pointerOut_ = false;  // left the radio while a key was held
  std::set<quint32> keysHeld_;
  EventTap pointerAndKeys_{[this](QEvent& event) { watch(event); }};
};

}  // namespace

std::unique_ptr<InputShape> make_layer_input_shape(LayerOverlay& overlay) {
  return std::make_unique<LayerInputShape>(overlay);
}

std::unique_ptr<KeyboardFocus> make_layer_keyboard_focus(LayerOverlay& overlay) {
  return std::make_unique<LayerKeyboardFocus>(overlay);
}

}  // namespace kestrel::shell
