#include "shell/ptt/ptt_commands.h"

#include "shell/ptt/ptt_catalog.h"

namespace kestrel::shell {

void register_ptt_commands(CommandTable& table, PttState& state,
                           std::function<void()> bindingChanged) {
  table.add("get_ptt_catalog",
            [](const CommandArgs&) -> Result<Json> { return ptt_catalog_to_json(ptt_catalog()); });

  table.add("get_ptt_binding", [&state](const CommandArgs&) -> Result<Json> {
    return binding_to_json(unpack_binding(state.binding.load()));
  });

  table.add("set_ptt_binding", [&state, bindingChanged](const CommandArgs& args) -> Result<Json> {
    auto binding = args.decode<Binding>("binding", binding_from_json);
    if (!binding) return fail(binding.error());
    if (auto valid = validate_binding(binding.value()); !valid) return fail(valid.error());
    // The release goes out before the binding changes, so it names the old binding; it
    // does so even when the new binding is the same one.
    release_if_held(state);
    state.binding.store(pack_binding(binding.value()));
    if (bindingChanged) bindingChanged();
    return binding_to_json(binding.value());
  });

  table.add("set_ptt_enabled", [&state](const CommandArgs& args) -> Result<Json> {
    auto enabled = args.boolean("enabled");
    if (!enabled) return fail(enabled.error());
    state.enabled.exchange(enabled.value());
    if (!enabled.value()) release_if_held(state);
    return Json(nullptr);
  });

  table.add("set_ptt_capture_mode", [&state](const CommandArgs& args) -> Result<Json> {
    auto enabled = args.boolean("enabled");
    if (!enabled) return fail(enabled.error());
    if (enabled.value()) {
      release_if_held(state);
      state.capture_latch.store(0);
      state.capture_mode.store(true);
    } else {
      // Mode off first, so a tap event in between cannot set the latch again; the edge
      // then starts from idle without a release for whatever was down before.
      state.capture_mode.store(false);
      state.capture_latch.store(0);
      state.held.reset();
    }
    return Json(nullptr);
  });

  table.add("get_toggle_key_label",
            [](const CommandArgs&) -> Result<Json> { return Json("RSHIFT"); });
}

void register_talk_mode_commands(CommandTable& table, TalkModeSetting& setting) {
  table.add("get_talk_mode", [&setting](const CommandArgs&) -> Result<Json> {
    return Json(talk_mode_name(setting.mode()));
  });
}

}  // namespace kestrel::shell
