// RadioView: the radio as the user sees it. Builds the faceplate with the LCD and the
// controls, draws them from the controller's view model, and hands the user's presses,
// turns and keys to the controller's handlers.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "panel/platform/timers.h"
#include "panel/ui/controller/radio_controller.h"
#include "panel/ui/faceplate/faceplate.h"
#include "seam/window_dragger.h"

namespace kestrel::panel {

class EmergencyButton;
class Keypad;
class Knobs;
class LcdScreen;
class NavCluster;
class PttKey;

// The controller's side of the view: what each control calls.
struct RadioViewHandlers {
  std::function<void(const std::string&)> onEntryChange;
  std::function<void(const std::string&)> onTune;
  std::function<void()> onEntryInvalid;
  std::function<void()> onPttToggle;
  std::function<void()> onEmergencyActivate;
  std::function<void()> onEmergencyCancel;
  std::function<void(double)> onVolumeChange;
  std::function<void(int)> onPresetSelect;
  std::function<void()> onNavUp, onNavDown, onNavLeft, onNavRight, onNavSelect;
  std::function<void()> onMenuToggle, onNavBack;
  std::function<void()> onScreenClick;

  // Every handler calls into `controller`, which must outlive the view's use of them.
  static RadioViewHandlers of(RadioController& controller);
};

class RadioView : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    std::function<void(const HitRect&)> setHitRect;
    // The QUIT button's request to the shell; completes with whether it was accepted.
    std::function<void(std::function<void(bool)>)> quitApp;
    WindowDragger* dragger = nullptr;
    std::optional<bool> reducedMotion;
    Timers* timers = nullptr;               // none: the Qt loop's
    const MonotonicClock* clock = nullptr;  // none: the steady clock
  };

  explicit RadioView(Options options, QWidget* parent = nullptr);
  ~RadioView() override;

  void setHandlers(RadioViewHandlers handlers) { handlers_ = std::move(handlers); }
  void show(const RadioViewModel& model);

  Faceplate* faceplate() const { return faceplate_; }
  LcdScreen* lcd() const { return lcd_; }
  Keypad* keypad() const { return keypad_; }
  Knobs* knobs() const { return knobs_; }
  NavCluster* nav() const { return nav_; }
  PttKey* ptt() const { return ptt_; }
  EmergencyButton* emergency() const { return emergency_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  template <class... Args>
  auto call(std::function<void(Args...)> RadioViewHandlers::*handler) {
    return [this, handler](Args... args) {
      if (handlers_.*handler) (handlers_.*handler)(args...);
    };
  }

  RadioViewHandlers handlers_;
  Faceplate* faceplate_;
  LcdScreen* lcd_;
  Keypad* keypad_;
  Knobs* knobs_;
  NavCluster* nav_;
  PttKey* ptt_;
  EmergencyButton* emergency_;
};

}  // namespace kestrel::panel
