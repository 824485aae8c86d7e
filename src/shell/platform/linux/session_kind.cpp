#include "shell/platform/session_kind.h"

#include <cstdlib>
#include <string_view>

namespace kestrel::shell {

bool x11_input_hears_every_window() {
  // The session's own variables, as every desktop program reads them: a compositor sets
  // WAYLAND_DISPLAY for its clients, a login manager XDG_SESSION_TYPE.
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* type = std::getenv("XDG_SESSION_TYPE");
  if (wayland && *wayland) return false;
  return !(type && std::string_view(type) == "wayland");
}

}  // namespace kestrel::shell
