#include "shell/platform/wayland/layer_facilities.h"

#include <QGuiApplication>
#include <QObject>
#include <QTimer>
#include <chrono>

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

  static constexpr std::chrono::milliseconds kHandOverWait{1000};

  LayerOverlay& overlay_;
  QObject context_;          // ends the connection and the timer with this object
  unsigned generation_ = 0;  // of take(): a later one outdates an earlier one's wait
  bool taken_ = false;       // asked for by take() and not given back
  bool held_ = false;        // the compositor has given it since
};

}  // namespace

std::unique_ptr<InputShape> make_layer_input_shape(LayerOverlay& overlay) {
  return std::make_unique<LayerInputShape>(overlay);
}

std::unique_ptr<KeyboardFocus> make_layer_keyboard_focus(LayerOverlay& overlay) {
  return std::make_unique<LayerKeyboardFocus>(overlay);
}

}  // namespace kestrel::shell
