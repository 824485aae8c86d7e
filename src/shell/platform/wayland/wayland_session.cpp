#include "shell/platform/wayland/wayland_session.h"

#include <QLibraryInfo>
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
      // A compositor that answers with an error leaves the fact false: the X11 form it is.
      if (wl_display_roundtrip(display.get()) < 0) facts.layerShellOffered = false;
    }
  }
  facts.toolkitSpeaksWayland = toolkitSpeaksWayland();
  return facts;
}

}  // namespace kestrel::shell
