// ShellWindow on a Qt top-level widget; geometry in physical pixels of the desktop.
// Built and used on the UI thread, and usable from any other: there, queries read a
// snapshot that the UI thread keeps current from the widget's events, and changes are
// queued to the UI thread. The click-through poller thus never wakes the UI thread to ask.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <mutex>
#include <thread>

#include "shell/core/shell_window.h"

namespace kestrel::shell {

class QtShellWindow : public ShellWindow {
 public:
  QtShellWindow(std::string label, QWidget* widget);

  std::string label() const override { return label_; }
  Result<void> show() override;
  Result<void> hide() override;
  Result<bool> isVisible() const override;
  Result<void> setAlwaysOnTop(bool onTop) override;
  Result<void> setIgnoreCursorEvents(bool ignore, std::function<void()> applied = {}) override;
  Result<PhysicalPosition> outerPosition() const override;
  Result<PhysicalSize> outerSize() const override;
  Result<PhysicalSize> innerSize() const override;
  Result<double> scaleFactor() const override;
  Result<void> setPosition(PhysicalPosition position) override;
  Result<void> setPositionOn(PhysicalPosition position, const std::string& monitor) override;
  Result<std::optional<Monitor>> currentMonitor() const override;
  Result<std::optional<Monitor>> primaryMonitor() const override;
  Result<std::vector<Monitor>> availableMonitors() const override;
  std::uintptr_t nativeHandle() const override;

  // What other threads see of the window.
  struct Snapshot {
    bool exists = false;
    bool hasNativeWindow = false;
    bool visible = false;
    PhysicalPosition outerPosition;
    PhysicalSize outerSize;
    PhysicalSize innerSize;
    double scaleFactor = 1.0;
  };
  // Shared with the widget's relay, which outlives neither the widget nor this window.
  struct Shared {
    std::mutex mutex;
    Snapshot snapshot;
    QObject* relay = nullptr;  // null once the widget is gone
  };

 private:
  bool onUiThread() const { return std::this_thread::get_id() == uiThread_; }
  Snapshot snapshot() const;
  // Runs `change` on the UI thread later; fails when the widget is gone.
  Result<void> queue(std::function<void(QWidget&)> change);

  std::string label_;
  QPointer<QWidget> widget_;
  std::thread::id uiThread_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace kestrel::shell
