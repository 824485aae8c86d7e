// The build-time override of the CAD origin, as compiled into this program.
#pragma once

#include <string_view>

namespace kestrel::panel {

// Empty when the build sets none. It lives alone in compiled_origin.cpp, so a test build of
// the program can link its own copy of that one file, compiled for a local development
// server, instead of building the whole program a second time.
std::string_view compiledCadOriginOverride();

}  // namespace kestrel::panel
