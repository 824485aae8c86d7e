#include "panel/radio/compiled_origin.h"

#include "kestrel/build_config.h"

// A program built for another origin compiles this file again with the origin given here;
// nothing else in that program differs from the shipped one.
#ifndef KESTREL_PROGRAM_CAD_ORIGIN
#define KESTREL_PROGRAM_CAD_ORIGIN ::kestrel::build::kCadOriginOverride
#endif

namespace kestrel::panel {

std::string_view compiledCadOriginOverride() {
  return KESTREL_PROGRAM_CAD_ORIGIN;
}

}  // namespace kestrel::panel
