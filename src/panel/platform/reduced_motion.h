// Whether the desktop asks applications to keep motion down (no blinking, no slides).
// Asked each time, so a change in the desktop's settings applies to the next animation.
#pragma once

namespace kestrel::panel {

// False when the platform has no such setting or cannot be asked.
bool systemPrefersReducedMotion();

}  // namespace kestrel::panel
