// Counts heap allocations made by the calling thread while counting is on.
// The test binary replaces the global allocation functions (and, outside the
// sanitizer builds, malloc itself), so allocations made inside the loaded
// plug-in are seen too.
#pragma once

#include <cstddef>

namespace korval::test {

void startCountingAllocations();
// Answers the number of allocations since start and stops counting.
std::size_t stopCountingAllocations();

}  // namespace korval::test
