#include "common/redaction.h"

#include <cctype>

namespace kestrel {
namespace {

// One pass over the text, left to right, never revisiting a character: a log line of any
// length costs time in proportion to it and a fixed amount of stack.

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool endsQueryValue(char c) {
  return c == '&' || c == '"' || c == '\'' || c == '#' || isSpace(c);
}

bool endsCredential(char c) {
  return c == '"' || c == '\'' || c == ',' || c == ';' || isSpace(c);
}

// Whether `text` holds `word` at `at`, letters compared without regard to case.
bool wordAt(std::string_view text, size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i]) return false;
  }
  return true;
}

constexpr std::string_view kRedacted = "<redacted>";

// Every "token=" (in any case) keeps its name; its value, up to the end of the query value, is
// replaced, an empty one included.
std::string redactQueryTokens(std::string_view text) {
  constexpr std::string_view kName = "token=";
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    if (!wordAt(text, at, kName)) {
      out += text[at++];
      continue;
    }
    out.append(text.substr(at, kName.size()));
    out.append(kRedacted);
    at += kName.size();
    while (at < text.size() && !endsQueryValue(text[at])) ++at;
  }
  return out;
}

// "Bearer", one or more spaces, and a credential of at least one character: the credential is
// replaced. "Bearer" without a credential after it stays as it is.
std::string redactBearerCredentials(std::string_view text) {
  constexpr std::string_view kScheme = "bearer";
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    if (wordAt(text, at, kScheme)) {
      size_t value = at + kScheme.size();
      while (value < text.size() && isSpace(text[value])) ++value;
      if (value > at + kScheme.size() && value < text.size() && !endsCredential(text[value])) {
        out.append(text.substr(at, value - at));
        out.append(kRedacted);
        at = value;
        while (at < text.size() && !endsCredential(text[at])) ++at;
        continue;
      }
    }
    out += text[at++];
  }
  return out;
}

}  // namespace

std::string redactSecrets(std::string_view text) {
  return redactBearerCredentials(redactQueryTokens(text));
}

}  // namespace kestrel
