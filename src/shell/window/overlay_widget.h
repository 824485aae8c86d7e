// The overlay window: a transparent, undecorated, always-on-top top-level widget of
// 240 x 620 logical points that hosts the radio panel and reports its window events.
#pragma once

#include <QWidget>
#include <functional>

#include "shell/main/window_events.h"

namespace kestrel::shell {

inline constexpr int kOverlayWidth = 240;
inline constexpr int kOverlayHeight = 620;

class OverlayWidget : public QWidget {
  Q_OBJECT

 public:
  explicit OverlayWidget(QWidget* panel);

  // Called for every window event; returns true to prevent the window system's action.
  std::function<bool(WindowEventKind)> onWindowEvent;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool report(WindowEventKind kind) { return onWindowEvent && onWindowEvent(kind); }
};

}  // namespace kestrel::shell
