// Watches the overlay window for the user's first pointer press and first key press, ahead
// of every other handler, and reports each once. Sound may only start after a gesture.
#pragma once

#include <QObject>
#include <functional>

namespace kestrel::panel {

class FirstGestureFilter : public QObject {
  Q_OBJECT

 public:
  // Filters `window` and every widget inside it; `onGesture` runs once for the first
  // pointer press and once for the first key press. The filter belongs to its creator, who
  // deletes it before whatever `onGesture` reaches goes; deleting it stops the filtering.
  FirstGestureFilter(QObject* window, std::function<void()> onGesture);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QObject* window_;
  std::function<void()> onGesture_;
  bool pointerSeen_ = false;
  bool keySeen_ = false;
};

}  // namespace kestrel::panel
