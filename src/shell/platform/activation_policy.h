// Runs the application as a background accessory: no dock icon, no menu bar of its own.
#pragma once

namespace kestrel::shell {

void set_accessory_activation_policy();

}  // namespace kestrel::shell
