// LcdScreen: the radio's LCD. It shows the one ScreenState the controller hands it, blinks the
// parts its panel modifier calls for (nothing blinks under reduced motion), and has no other
// state or input of its own.
#pragma once

#include <QRect>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>

#include "panel/platform/timers.h"
#include "panel/ui/screen/render_screen.h"
#include "panel/ui/screen/screen_state.h"

namespace kestrel::panel {

class LcdScreen : public QWidget {
  Q_OBJECT

 public:
  // The screen hotspot of the faceplate, in radio coordinates: the LCD fills it.
  static constexpr QRect kPlace{26, 174, 168, 108};

  struct Options {
    // Clock of the blinking; none: the process's steady clock.
    const MonotonicClock* clock = nullptr;
    // Reduced motion as a fixed answer; none: ask the desktop at each change of state.
    std::optional<bool> reducedMotion;
  };

  explicit LcdScreen(QWidget* parent = nullptr) : LcdScreen(Options{}, parent) {}
  LcdScreen(Options options, QWidget* parent = nullptr);
  ~LcdScreen() override;

  void setState(const ScreenState& state);
  const ScreenState& state() const { return state_; }
  const RenderedScreen& rendered() const { return rendered_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double nowMs() const;
  void announce();
  void scheduleBlink(double nowMs);

  Options options_;
  std::unique_ptr<MonotonicClock> ownClock_;
  ScreenState state_ = LinkingScreen{"connecting"};
  RenderedScreen rendered_;
  bool reducedMotion_ = false;
  double panelBlinkStartMs_ = 0;  // the body's or foot's blinking began
  double flagBlinkStartMs_ = 0;   // the EMER flag appeared
  QTimer blinkTimer_;
};

}  // namespace kestrel::panel
