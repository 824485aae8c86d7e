/*
 * Reads two std::chrono clocks in milliseconds: the steady one keeps fractions and suits only
 * differences, the system one drops them.
 */
#include "panel/platform/system_clocks.h"

#include <chrono>

namespace kestrel::panel {

double SteadyClock::nowMs() const {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

int64_t SystemWallClock::epochMs() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace kestrel::panel
