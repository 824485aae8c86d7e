/*
 * Packs session-bus requests into closures that drive the shared push-to-talk logic, the supplied
 * toggle handler and the overlay's visibility.
 */
#include "shell/main/remote_control_actions.h"

#include "common/diagnostics.h"
#include "shell/window/placement.h"

namespace kestrel::shell {

RemoteControlActions remote_control_actions(
    PttState& ptt, const AppHandle& app, std::function<void(ShortcutState, PressSource)> toggle) {
  // The push-to-talk closure holds ptt by reference, so ptt must outlive the returned actions; app
  // and toggle are copied into theirs.
  return {
      .pttPress =
          [&ptt] {
            // One call sends both edges, so no bus press is left without its release.
            binding_down(ptt, PressSource::Bus);
            binding_up(ptt, PressSource::Bus);
          },
      .toggleShortcut =
          [toggle] {
            if (!toggle) return;
            toggle(ShortcutState::Pressed, PressSource::Bus);
            toggle(ShortcutState::Released, PressSource::Bus);
          },
      .show =
          [app] {
            if (auto shown = set_overlay_visible(app, true); !shown) {
              diag("window", "show failed", shown.error());
            }
          },
      .hide =
          [app] {
            if (auto hidden = set_overlay_visible(app, false); !hidden) {
              diag("window", "hide failed", hidden.error());
            }
          },
  };
}

}  // namespace kestrel::shell
