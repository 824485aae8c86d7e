// ShellWindow on a Qt top-level widget; geometry in physical pixels of the desktop.
#pragma once

#include <QPointer>
#include <QWidget>

#include "shell/window/shell_window.h"

namespace kestrel::shell {

class QtShellWindow : public ShellWindow {
 public:
  QtShellWindow(std::string label, QWidget* widget) : label_(std::move(label)), widget_(widget) {}

  std::string label() const override { return label_; }
  Result<void> show() override;
  Result<void> hide() override;
  Result<bool> isVisible() const override;
  Result<void> setAlwaysOnTop(bool onTop) override;
  Result<void> setIgnoreCursorEvents(bool ignore) override;
  Result<PhysicalPosition> outerPosition() const override;
  Result<PhysicalSize> outerSize() const override;
  Result<void> setPosition(PhysicalPosition position) override;
  std::uintptr_t nativeHandle() const override;

 private:
  std::string label_;
  QPointer<QWidget> widget_;
};

}  // namespace kestrel::shell
