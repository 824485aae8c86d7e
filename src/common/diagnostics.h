// One-line diagnostics on standard error: "[area] message" or "[area] message: error".
// Never pass a device token, or a URL that carries one.
#pragma once

#include <string_view>

namespace kestrel {

void diag(std::string_view area, std::string_view message);
void diag(std::string_view area, std::string_view message, std::string_view error);

}  // namespace kestrel
