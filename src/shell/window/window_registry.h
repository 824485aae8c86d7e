// Windows by label. Every shell operation finds the overlay through here by "main".
#pragma once

#include <map>
#include <string>

#include "common/result.h"
#include "shell/window/shell_window.h"

namespace kestrel::shell {

inline constexpr const char* kOverlayLabel = "main";

class WindowRegistry {
 public:
  void add(ShellWindow& window) { windows_[window.label()] = &window; }
  void remove(const std::string& label) { windows_.erase(label); }

  ShellWindow* find(const std::string& label) const {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second;
  }

 private:
  std::map<std::string, ShellWindow*> windows_;
};

}  // namespace kestrel::shell
