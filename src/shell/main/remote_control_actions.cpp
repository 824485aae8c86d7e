#include "shell/main/remote_control_actions.h"

#include "common/diagnostics.h"
#include "shell/window/placement.h"

namespace kestrel::shell {

RemoteControlActions remote_control_actions(PttState& ptt, const AppHandle& app,
                                            std::function<void(ShortcutState, PressSource)> toggle,
                                            TalkModeSetting* talkMode) {
  return {
      .pttPress =
          [&ptt] {
            binding_down(ptt, PressSource::Bus);
            binding_up(ptt, PressSource::Bus);
          },
      .pttDown = [&ptt] { binding_down(ptt, PressSource::Bus); },
      .pttUp = [&ptt] { binding_up(ptt, PressSource::Bus); },
      .talkMode =
          [talkMode] {
            return std::string(talk_mode_name(talkMode ? talkMode->mode() : TalkMode::Toggle));
          },
      .setTalkMode = [talkMode](const std::string& name) -> Result<void> {
        auto mode = talk_mode_from_name(name);
        if (!mode) return fail("unknown talk mode \"" + name + "\": toggle, hold or tap-or-hold");
        if (!talkMode) return fail("the talk mode cannot be changed here");
        if (auto kept = talkMode->set(*mode); !kept)
          diag("ptt", "talk mode not kept", kept.error());
        return {};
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
