/*
 * Measures how far the window's right and bottom edges lie inside the output's.
 */
#include "shell/platform/layer_margins.h"

#include <algorithm>
#include <limits>

namespace kestrel::shell {
namespace {

int32_t clamp32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

LayerMargins margins_for(const LogicalRect& window, const LogicalRect& output) {
  // Widened before adding, since x + width can overflow 32 bits. An output ending at 1920 and a
  // window at 1500, 400 wide, give right = 20.
  const int64_t outputRight = int64_t{output.x} + output.width;
  const int64_t outputBottom = int64_t{output.y} + output.height;
  return {clamp32(outputRight - (int64_t{window.x} + window.width)),
          clamp32(outputBottom - (int64_t{window.y} + window.height))};
}

}  // namespace kestrel::shell
