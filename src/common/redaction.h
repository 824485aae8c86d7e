// Removes device tokens from text that is about to be logged: a token= query value or a
// bearer credential. Library messages (Qt's, for one) may quote a URL that carries a token.
#pragma once

#include <string>
#include <string_view>

namespace kestrel {

std::string redactSecrets(std::string_view text);

}  // namespace kestrel
