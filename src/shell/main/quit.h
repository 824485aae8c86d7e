// The one way the process ends: save the position, stop the event tap, exit with 0.
#pragma once

#include <functional>

#include "shell/core/app_handle.h"

namespace kestrel::shell {

struct QuitSteps {
  std::function<void()> stopEventTap;
  // Used when the exit request cannot reach the event loop.
  std::function<void()> exitProcessNow;
};

QuitSteps defaultQuitSteps();

void quit_application(const AppHandle& app, const QuitSteps& steps = defaultQuitSteps());

}  // namespace kestrel::shell
