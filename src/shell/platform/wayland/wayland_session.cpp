#include "shell/platform/wayland/wayland_session.h"

#include <poll.h>

#include <QLibraryInfo>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "shell/platform/wayland/wayland_handles.h"

namespace kestrel::shell {
namespace {

void noteGlobal(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
  if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
    *static_cast<bool*>(data) = true;
  }
}

void ignoreRemoval(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kProbeListener{noteGlobal, ignoreRemoval};

// How long a compositor may take to list its globals before start-up goes on without it.
constexpr std::chrono::milliseconds kProbeWait{3000};

// wl_display_roundtrip with a deadline: a compositor that accepts the connection and then
// never answers must not hang the start.
bool roundtripWithin(wl_display* display, std::chrono::milliseconds wait) {
  bool done = false;
  wl_callback* sync = wl_display_sync(display);
  if (!sync) return false;
  static const wl_callback_listener kDone{
      [](void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }};
  wl_callback_add_listener(sync, &kDone, &done);
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (!done) {
    while (wl_display_prepare_read(display) != 0) {
      if (wl_display_dispatch_pending(display) < 0) break;
    }
    if (done) {
      wl_display_cancel_read(display);
      break;
    }
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(display);
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd fd{wl_display_get_fd(display), POLLIN, 0};
    if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
      wl_display_cancel_read(display);
      break;
    }
    if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0) break;
  }
  wl_callback_destroy(sync);
  return done;
}

bool toolkitSpeaksWayland() {
  // The platform plugin Qt loads for "-platform wayland"; the qt6-wayland package has it.
  const std::filesystem::path plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString();
  std::error_code error;
  return std::filesystem::exists(plugins / "platforms" / "libqwayland-generic.so", error);
}

}  // namespace

SessionFacts read_session_facts() {
  SessionFacts facts;
  const char* name = std::getenv("WAYLAND_DISPLAY");
  facts.waylandDisplayNamed = name && *name;
  if (!facts.waylandDisplayNamed) return facts;
  wayland::DisplayConnection display(wl_display_connect(nullptr));
  facts.compositorReached = display != nullptr;
  if (!display) return facts;
  {
    wayland::Registry registry(wl_display_get_registry(display.get()));
    if (registry) {
      wl_registry_add_listener(registry.get(), &kProbeListener, &facts.layerShellOffered);
      // A compositor that answers with an error, or not at all, leaves the fact false: the
      // X11 form it is.
      if (!roundtripWithin(display.get(), kProbeWait)) {
        facts.compositorReached = false;
        facts.layerShellOffered = false;
      }
    }
  }
  facts.toolkitSpeaksWayland = toolkitSpeaksWayland();
  return facts;
}

}  // namespace kestrel::shell
