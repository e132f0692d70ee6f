// Decimal-to-double conversion of the free-format reader.
#pragma once

#include <cstdint>

namespace gridio {

// Correctly rounded double nearest to 0.<digits> scaled so that the value is
// digits-as-integer × 10^exponent; `digits` holds `count` (1..40) decimal characters.
// Gives exactly what strtod gives for the same decimal number.
double decimal_to_double(const char* digits, int count, std::int64_t exponent);

}  // namespace gridio
