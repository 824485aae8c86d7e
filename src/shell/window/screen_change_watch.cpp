/*
 * Funnels screen signals into one single-shot timer and calls the callback once 100 ms pass
 * without another. The constructor hooks up the screens already present, and later ones are hooked
 * up as they arrive.
 */
#include "shell/window/screen_change_watch.h"

#include <QGuiApplication>
#include <QScreen>

namespace kestrel::shell {

ScreenChangeWatch::ScreenChangeWatch(std::function<void()> onChange)
    : onChange_(std::move(onChange)) {
  settle_.setSingleShot(true);
  settle_.setInterval(100);
  connect(&settle_, &QTimer::timeout, this, [this] {
    if (onChange_) onChange_();
  });
  // Starting a running timer restarts it: signals at 0, 60 and 120 ms give one call, at about 220
  // ms.
  auto changed = [this] { settle_.start(); };
  for (QScreen* screen : QGuiApplication::screens()) watch(screen);
  connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, changed](QScreen* screen) {
    watch(screen);
    changed();
  });
  connect(qGuiApp, &QGuiApplication::screenRemoved, this, changed);
  connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, changed);
}

void ScreenChangeWatch::watch(QScreen* screen) {
  auto changed = [this] { settle_.start(); };
  connect(screen, &QScreen::geometryChanged, this, changed);
  connect(screen, &QScreen::availableGeometryChanged, this, changed);
}

}  // namespace kestrel::shell
