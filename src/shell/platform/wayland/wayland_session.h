// What the Wayland session offers the overlay, asked once before the UI toolkit starts, on a
// short-lived connection of our own.
#pragma once

#include "shell/platform/overlay_form.h"

namespace kestrel::shell {

SessionFacts read_session_facts();

}  // namespace kestrel::shell
