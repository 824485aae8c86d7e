// A ShellWindow that records what the shell asked of it, with switchable failures.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/core/shell_window.h"

namespace kestrel::shell::testing {

class FakeShellWindow : public ShellWindow {
 public:
  explicit FakeShellWindow(std::string label) : label_(std::move(label)) {}

  std::string label() const override { return label_; }
  Result<void> show() override {
    return act("show", [&] { visible = true; });
  }
  Result<void> hide() override {
    return act("hide", [&] { visible = false; });
  }
  Result<bool> isVisible() const override { return read(visible); }
  Result<void> setAlwaysOnTop(bool onTop) override {
    return act("always_on_top", [&] { alwaysOnTop = onTop; });
  }
  Result<void> setIgnoreCursorEvents(bool ignore, std::function<void()> applied = {}) override {
    auto run = [this, ignore, applied = std::move(applied)] {
      ignoresCursor = ignore;
      if (applied) applied();
    };
    return act(ignore ? "ignore_cursor true" : "ignore_cursor false", [&] {
      if (queueSwitches) {
        queued.push_back(std::move(run));
      } else {
        run();
      }
    });
  }
  // Carries out the switches queued so far, in order, as the UI thread would.
  void runQueued() {
    auto pending = std::move(queued);
    queued.clear();
    for (auto& run : pending) run();
  }
  Result<PhysicalPosition> outerPosition() const override { return read(position); }
  Result<PhysicalSize> outerSize() const override { return read(size); }
  Result<PhysicalSize> innerSize() const override { return read(size); }
  Result<double> scaleFactor() const override { return read(scale); }
  Result<void> setPosition(PhysicalPosition to) override { return setPositionOn(to, {}); }
  Result<void> setPositionOn(PhysicalPosition to, const std::string& monitor) override {
    auto moved = act("set_position", [&] {
      position = to;
      positionMonitor = monitor;
    });
    if (moved && onMoved) onMoved();
    return moved;
  }
  Result<std::optional<Monitor>> currentMonitor() const override { return read(current); }
  Result<std::optional<Monitor>> primaryMonitor() const override { return read(primary); }
  Result<std::vector<Monitor>> availableMonitors() const override { return read(monitors); }
  std::uintptr_t nativeHandle() const override { return 0x2a; }

  bool visible = true;
  bool alwaysOnTop = false;
  bool ignoresCursor = false;
  PhysicalPosition position{};
  std::string positionMonitor;  // the display the last move was read on; empty: none named
  PhysicalSize size{240, 620};
  double scale = 1.0;
  std::optional<Monitor> current;
  std::optional<Monitor> primary;
  std::vector<Monitor> monitors;
  // Runs after every successful move, as the window system reports one.
  std::function<void()> onMoved;
  std::string failWith;      // when set, every action fails with this text
  std::string failReadWith;  // when set, every query fails with this text
  std::vector<std::string> calls;
  // When set, switches wait in `queued` as if asked from another thread than the UI's.
  bool queueSwitches = false;
  std::vector<std::function<void()>> queued;
  // Runs once, inside the next action, as another thread's call that lands in between.
  std::function<void()> duringNextAction;

 private:
  template <class F>
  Result<void> act(const char* name, F apply) {
    calls.push_back(name);
    if (!failWith.empty()) return fail(failWith);
    apply();
    if (auto meanwhile = std::exchange(duringNextAction, {})) meanwhile();
    return {};
  }
  template <class T>
  Result<T> read(const T& value) const {
    if (!failReadWith.empty()) return fail(failReadWith);
    return value;
  }

  std::string label_;
};

}  // namespace kestrel::shell::testing
