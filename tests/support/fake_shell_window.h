// A ShellWindow that records what the shell asked of it, with switchable failures.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/window/shell_window.h"

namespace kestrel::shell::testing {

// Stands in for a window with public fields that a test sets before a call and reads after it.
// State-changing calls go through act(), which logs a text in `calls` and then either fails or
// changes the field. Queries with a Result go through read(), which returns a copy of the field or
// fails, and they leave no trace in `calls`. The two failure texts are independent, so a test can
// let reads succeed while moves fail.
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
    // The log text is the same for on and off; the requested value shows only in alwaysOnTop.
    return act("always_on_top", [&] { alwaysOnTop = onTop; });
  }
  Result<void> setIgnoreCursorEvents(bool ignore) override {
    return act(ignore ? "ignore_cursor true" : "ignore_cursor false",
               [&] { ignoresCursor = ignore; });
  }
  Result<PhysicalPosition> outerPosition() const override { return read(position); }
  Result<PhysicalSize> outerSize() const override { return read(size); }
  // Same field as outerSize(), so the fake has no frame: both give 240 x 620 by default.
  Result<PhysicalSize> innerSize() const override { return read(size); }
  Result<double> scaleFactor() const override { return read(scale); }
  Result<void> setPosition(PhysicalPosition to) override {
    return act("set_position", [&] { position = to; });
  }
  Result<std::optional<Monitor>> currentMonitor() const override { return read(current); }
  Result<std::optional<Monitor>> primaryMonitor() const override { return read(primary); }
  Result<std::vector<Monitor>> availableMonitors() const override { return read(monitors); }
  std::uintptr_t nativeHandle() const override { return 0x2a; }

  bool visible = true;
  bool alwaysOnTop = false;
  bool ignoresCursor = false;
  PhysicalPosition position{};
  PhysicalSize size{240, 620};
  double scale = 1.0;
  // Empty by default, which is a successful answer of "no monitor", not a failed query.
  std::optional<Monitor> current;
  std::optional<Monitor> primary;
  std::vector<Monitor> monitors;
  std::string failWith;      // when set, every action fails with this text
  std::string failReadWith;  // when set, every query fails with this text
  std::vector<std::string> calls;

 private:
  template <class F>
  Result<void> act(const char* name, F apply) {
    // Logged before the failure check, so a refused action is still recorded: with failWith set,
    // hide() adds "hide" and `visible` keeps its value.
    calls.push_back(name);
    if (!failWith.empty()) return fail(failWith);
    apply();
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
