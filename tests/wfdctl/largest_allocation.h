// The largest block this test program asked of operator new, for tests
// that a size is refused before a block of that size is made.
#pragma once

#include <cstddef>

namespace wfdctl::test {

void ResetLargestAllocation();
std::size_t LargestAllocation();

}  // namespace wfdctl::test
