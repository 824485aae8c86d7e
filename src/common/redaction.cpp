#include "common/redaction.h"

#include <regex>

namespace kestrel {

std::string redactSecrets(std::string_view text) {
  static const std::regex query(R"((token=)[^&\s"'#]*)", std::regex::icase);
  static const std::regex bearer(R"((Bearer\s+)[^\s"',;]+)", std::regex::icase);
  std::string safe = std::regex_replace(std::string(text), query, "$1<redacted>");
  return std::regex_replace(safe, bearer, "$1<redacted>");
}

}  // namespace kestrel
