// Translation of driver status values into result codes.
#pragma once

#include <cstdint>

#include "frame/results.h"

namespace vellox::driver {

// Every status maps to exactly one code; unknown ones to TOVAL_E_UNEXPECTED.
Result MapDriverStatus(std::uint32_t status);

}  // namespace vellox::driver
