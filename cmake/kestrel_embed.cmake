# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DSYMBOL=<name> -P kestrel_embed.cmake
# Writes the bytes of INPUT into a C++ source as kestrel::assets::<name>[] and <name>_size,
# so the program carries its assets and needs no path to find them at run time.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){24})" "\\1\n" bytes "${bytes}")
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}" "// Generated from ${name} by kestrel_embed.cmake: do not edit.
#include <cstddef>
#include <cstdint>

namespace kestrel::assets {

extern const uint8_t ${SYMBOL}[];
extern const size_t ${SYMBOL}_size;
const uint8_t ${SYMBOL}[] = {
${bytes}
};
const size_t ${SYMBOL}_size = sizeof(${SYMBOL});

}  // namespace kestrel::assets
")
