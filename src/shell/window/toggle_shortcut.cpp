#include "shell/window/toggle_shortcut.h"

namespace kestrel::shell {

Result<void> register_toggle_shortcut(const AppHandle&, const std::string&) {
  return {};
}

}  // namespace kestrel::shell
