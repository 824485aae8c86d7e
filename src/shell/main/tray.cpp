#include "shell/main/tray.h"

namespace kestrel::shell {

Result<void> build_tray(const AppHandle&) {
  return {};
}

}  // namespace kestrel::shell
