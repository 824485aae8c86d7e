// Windows by label. Every shell operation finds the overlay through here by "main", from
// any thread: the poller looks it up on every tick while the UI thread may remove it.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "shell/core/shell_window.h"

namespace kestrel::shell {

inline constexpr const char* kOverlayLabel = "main";

class WindowRegistry {
 public:
  void add(std::shared_ptr<ShellWindow> window) {
    std::lock_guard lock(mutex_);
    const std::string label = window->label();
    windows_[label] = std::move(window);
  }
  void remove(const std::string& label) {
    std::lock_guard lock(mutex_);
    windows_.erase(label);
  }

  // Shared, so a window found on one thread stays valid while that thread uses it.
  std::shared_ptr<ShellWindow> find(const std::string& label) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<ShellWindow>> windows_;
};

}  // namespace kestrel::shell
