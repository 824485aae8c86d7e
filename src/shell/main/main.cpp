// kestrel-radio: the overlay process.
#include <cstdio>
#include <exception>

#include "shell/main/shell_application.h"

int main() {
  try {
    return kestrel::shell::run_application();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error while running the Kestrel radio overlay: %s\n", e.what());
    return 1;
  }
}
