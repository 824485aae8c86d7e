// Whether the window system can be reached at all, asked before the UI toolkit starts so
// that a missing display ends the program with one clear line instead of the toolkit's
// own fatal messages and an abort.
#pragma once

#include "common/result.h"

namespace kestrel::shell {

Result<void> check_window_system();

}  // namespace kestrel::shell
