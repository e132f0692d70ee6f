// Decimal-to-double conversion of the free-format reader.
#pragma once

#include <cstdint>

namespace gridio {

// The double nearest to D × 10^exponent, where D is the whole number written by the
// `count` (1..40) decimal characters at `digits`; exactly what strtod gives for it.
// Exact quick conversion of integer × 10^exponent: true with the correctly rounded
// value when the integer is at most 2^53 and |exponent| at most 22 (one rounding of two
// exact operands); false otherwise.
inline bool exact_small_decimal(std::uint64_t integer, int exponent, double& value) {
    static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (integer > (std::uint64_t{1} << 53) || exponent < -22 || exponent > 22) return false;
    const auto exact = static_cast<double>(integer);
    value = exponent >= 0 ? exact * powers[exponent] : exact / powers[-exponent];
    return true;
}

double decimal_to_double(const char* digits, int count, std::int64_t exponent);

}  // namespace gridio
