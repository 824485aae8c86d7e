// Counts the allocations made, on any thread, while a CountAllocations is alive.
#pragma once

#include <cstddef>

namespace kestrel::testing {

class CountAllocations {
 public:
  CountAllocations();
  ~CountAllocations();
  size_t count() const;
};

}  // namespace kestrel::testing
