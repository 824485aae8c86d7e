// Keypad: the twelve keys of the frequency entry ("*" clears, "#" sends) and the QUIT button
// below them. The entry itself lives in the controller; the keypad only proposes changes.
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "panel/platform/timers.h"
#include "panel/ui/controls/keypad/keypad_logic.h"

namespace kestrel::panel {

class FaceButton;

class Keypad : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    Timers* timers = nullptr;               // none: the Qt loop's
    const MonotonicClock* clock = nullptr;  // none: the steady clock
    std::function<void(std::function<void(bool accepted)>)> quitApp;
  };

  // The key grid's size; the QUIT button hangs below it.
  static constexpr int kGridWidth = 172;
  static constexpr int kGridHeight = 176;
  static constexpr int kQuitTop = 202;
  static constexpr int kQuitWidth = 56;
  static constexpr int kQuitHeight = 26;

  explicit Keypad(Options options, QWidget* parent = nullptr);
  ~Keypad() override;

  void setValue(std::string value) { value_ = std::move(value); }
  void setDisabled(bool disabled);

  KeypadEvents events;

  bool quitArmed() const { return quit_->armed(); }
  FaceButton* key(char character) const;
  FaceButton* quitButton() const { return quitButton_; }

 Q_SIGNALS:
  // The QUIT button armed or disarmed (its glow is the faceplate's to draw).
  void quitArmedChanged(bool armed);

 private:
  void showQuitState();

  std::unique_ptr<Timers> ownTimers_;
  std::unique_ptr<MonotonicClock> ownClock_;
  std::string value_;
  std::array<FaceButton*, 12> keys_{};
  FaceButton* quitButton_ = nullptr;
  std::unique_ptr<QuitArming> quit_;
};

}  // namespace kestrel::panel
