// Tells its owner, once per burst, that the set of displays or one display's size changed:
// a display added or removed, resized, its work area changed, or another one made primary.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

class QScreen;

namespace kestrel::shell {

class ScreenChangeWatch : public QObject {
 public:
  // Create on the main thread with the Qt application running; `onChange` runs there.
  explicit ScreenChangeWatch(std::function<void()> onChange);

 private:
  void watch(QScreen* screen);

  std::function<void()> onChange_;
  // Undocking reports a removal, a new primary and new sizes one after another; the owner
  // hears of them once, when the desktop has settled on its new shape.
  QTimer settle_;
};

}  // namespace kestrel::shell
