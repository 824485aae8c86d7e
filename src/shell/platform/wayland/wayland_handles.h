// Owning handles for the Wayland client objects the shell creates itself. Objects that Qt's
// Wayland platform owns (the display, the compositor, a window's surface) are only borrowed.
#pragma once

#include <wayland-client.h>

#include <memory>

#include "relative-pointer-unstable-v1-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"

namespace kestrel::shell::wayland {

template <class T, void (*Release)(T*)>
struct Releaser {
  void operator()(T* object) const {
    if (object) Release(object);
  }
};

// The generated requests are static inline; a template argument needs a function of its own.
inline void destroy_registry(wl_registry* registry) {
  wl_registry_destroy(registry);
}
inline void destroy_region(wl_region* region) {
  wl_region_destroy(region);
}
inline void destroy_layer_surface(zwlr_layer_surface_v1* surface) {
  zwlr_layer_surface_v1_destroy(surface);
}

inline void release_pointer(wl_pointer* pointer) {
  if (wl_pointer_get_version(pointer) >= WL_POINTER_RELEASE_SINCE_VERSION) {
    wl_pointer_release(pointer);
  } else {
    wl_pointer_destroy(pointer);
  }
}
inline void release_seat(wl_seat* seat) {
  if (wl_seat_get_version(seat) >= WL_SEAT_RELEASE_SINCE_VERSION) {
    wl_seat_release(seat);
  } else {
    wl_seat_destroy(seat);
  }
}
inline void destroy_callback(wl_callback* callback) {
  wl_callback_destroy(callback);
}

inline void destroy_relative_pointers(zwp_relative_pointer_manager_v1* manager) {
  zwp_relative_pointer_manager_v1_destroy(manager);
}
inline void destroy_relative_pointer(zwp_relative_pointer_v1* pointer) {
  zwp_relative_pointer_v1_destroy(pointer);
}

using DisplayConnection = std::unique_ptr<wl_display, Releaser<wl_display, wl_display_disconnect>>;
using EventQueue =
    std::unique_ptr<wl_event_queue, Releaser<wl_event_queue, wl_event_queue_destroy>>;
using Registry = std::unique_ptr<wl_registry, Releaser<wl_registry, destroy_registry>>;
using Seat = std::unique_ptr<wl_seat, Releaser<wl_seat, release_seat>>;
using Pointer = std::unique_ptr<wl_pointer, Releaser<wl_pointer, release_pointer>>;
using Callback = std::unique_ptr<wl_callback, Releaser<wl_callback, destroy_callback>>;
using RelativePointers =
    std::unique_ptr<zwp_relative_pointer_manager_v1,
                    Releaser<zwp_relative_pointer_manager_v1, destroy_relative_pointers>>;
using RelativePointer =
    std::unique_ptr<zwp_relative_pointer_v1,
                    Releaser<zwp_relative_pointer_v1, destroy_relative_pointer>>;
using Region = std::unique_ptr<wl_region, Releaser<wl_region, destroy_region>>;
using LayerSurface =
    std::unique_ptr<zwlr_layer_surface_v1, Releaser<zwlr_layer_surface_v1, destroy_layer_surface>>;

inline void release_layer_shell(zwlr_layer_shell_v1* shell) {
  // Its destroy request exists from version 3 on; before that the proxy just goes.
  if (zwlr_layer_shell_v1_get_version(shell) >= ZWLR_LAYER_SHELL_V1_DESTROY_SINCE_VERSION) {
    zwlr_layer_shell_v1_destroy(shell);
  } else {
    wl_proxy_destroy(reinterpret_cast<wl_proxy*>(shell));
  }
}
using LayerShell =
    std::unique_ptr<zwlr_layer_shell_v1, Releaser<zwlr_layer_shell_v1, release_layer_shell>>;

}  // namespace kestrel::shell::wayland
