// Decimal-to-double conversion of the free-format reader.
#pragma once

#include <cstdint>

namespace gridio {

// The double nearest to D × 10^exponent, where D is the whole number written by the
// `count` (1..40) decimal characters at `digits`; exactly what strtod gives for it.
double decimal_to_double(const char* digits, int count, std::int64_t exponent);

}  // namespace gridio
