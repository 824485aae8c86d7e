// The application handle the shell's procedures receive: the window registry, what they
// may ask of the event loop and the platform's window setup. Free of any UI toolkit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "common/result.h"
#include "seam/command_channel.h"
#include "shell/core/window_registry.h"

namespace kestrel::shell {

class GlobalShortcutService;
class ToggleShortcut;
class UserPlace;

struct AppHandle {
  WindowRegistry* windows = nullptr;
  // Queues a closure to run on the main thread; false when it cannot reach the event loop.
  std::function<bool(std::function<void()>)> runOnMainThread;
  // Asks the event loop to end with a status; false when the request cannot reach it.
  std::function<bool(int status)> exit;
  // The platform's overlay window setup for a native window handle (main thread only).
  std::function<Result<void>(std::uintptr_t nativeWindow)> applyNativeWindowSetup;
  // Shell events to the panel's listeners, from any thread.
  std::shared_ptr<EventEmitter> events;
  // The global-shortcut service and the toggle shortcut's state; none without a service.
  GlobalShortcutService* shortcuts = nullptr;
  ToggleShortcut* toggleShortcut = nullptr;
  // The per-user configuration directory that holds each application's own directory;
  // none when it cannot be determined (then no position is saved or restored).
  std::function<std::optional<std::filesystem::path>()> configDirectory;
  // The overlay's place as the user chose it, apart from where the shell shows it for now;
  // none in a substitute that does not care (every move then counts as the user's).
  UserPlace* place = nullptr;
};

}  // namespace kestrel::shell
