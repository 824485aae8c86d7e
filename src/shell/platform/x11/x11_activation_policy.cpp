#include "shell/platform/activation_policy.h"

namespace kestrel::shell {

// X11 has no per-application dock entry or menu bar: the overlay's skip-taskbar and
// skip-pager window states (the overlay setup) are what keep it out of the desktop's lists.
void set_accessory_activation_policy() {}

}  // namespace kestrel::shell
