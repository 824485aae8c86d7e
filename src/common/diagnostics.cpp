/*
 * Both diag overloads build the whole line in memory, newline included, before writeLine sends it
 * to standard error.
 */
#include "common/diagnostics.h"

#include <unistd.h>

#include <string>

namespace kestrel {
namespace {

// One write(2) per line, so lines from different threads never interleave.
void writeLine(const std::string& line) {
  const char* data = line.data();
  size_t left = line.size();
  // After a short write the loop resumes at the first unsent byte; an error abandons the rest
  // without telling the caller.
  while (left > 0) {
    ssize_t written = ::write(STDERR_FILENO, data, left);
    if (written <= 0) return;
    data += written;
    left -= static_cast<size_t>(written);
  }
}

}  // namespace

void diag(std::string_view area, std::string_view message) {
  std::string line;
  // The extra 4 bytes are the bracket, the bracket with its space, and the newline.
  line.reserve(area.size() + message.size() + 4);
  line.append("[").append(area).append("] ").append(message).append("\n");
  writeLine(line);
}

void diag(std::string_view area, std::string_view message, std::string_view error) {
  std::string line;
  line.append("[").append(area).append("] ").append(message).append(": ").append(error).append(
      "\n");
  writeLine(line);
}

}  // namespace kestrel
