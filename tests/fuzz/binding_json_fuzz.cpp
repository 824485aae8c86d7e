// The PTT binding's JSON form, read by the shell and by the panel: any JSON is read or refused,
// never crashes, and a binding the shell accepts survives packing and its JSON form unchanged.
#include <cstdint>
#include <string>

#include "panel/ui/shell_bridge/ptt_binding.h"
#include "shell/ptt/binding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded()) return 0;

  const auto shell = kestrel::shell::binding_from_json(value);
  if (shell && kestrel::shell::validate_binding(shell.value())) {
    const auto unpacked =
        kestrel::shell::unpack_binding(kestrel::shell::pack_binding(shell.value()));
    if (!unpacked || !(*unpacked == shell.value())) __builtin_trap();
    const auto back =
        kestrel::shell::binding_from_json(kestrel::shell::binding_to_json(shell.value()));
    if (!back || !(back.value() == shell.value())) __builtin_trap();
  }

  const auto panel = kestrel::panel::bindingFromJson(value);
  if (panel) (void)kestrel::panel::bindingLabel(panel);
  (void)kestrel::panel::catalogFromJson(value);
  return 0;
}
