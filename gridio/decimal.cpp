#include "decimal.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace gridio {

namespace {

constexpr double exact_powers_of_ten[] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int max_exact_power = 22;
constexpr std::uint64_t max_exact_integer = std::uint64_t{1} << 53;
constexpr int max_fast_digits = 19;

}  // namespace

double decimal_to_double(const char* digits, int count, std::int64_t exponent) {
    if (count <= max_fast_digits && exponent >= -max_exact_power && exponent <= max_exact_power) {
        std::uint64_t integer = 0;
        for (int k = 0; k < count; ++k) integer = integer * 10 + static_cast<unsigned>(digits[k] - '0');
        // Both operands are exact doubles, so one correctly rounded operation suffices.
        if (integer <= max_exact_integer) {
            double value = static_cast<double>(integer);
            return exponent >= 0 ? value * exact_powers_of_ten[exponent]
                                 : value / exact_powers_of_ten[-exponent];
        }
    }
    // Far outside the range of double: the result is an infinity or zero either way.
    if (exponent + count > 400) exponent = 400;
    if (exponent + count < -400) exponent = -400 - count;
    char text[80];
    std::memcpy(text, digits, static_cast<std::size_t>(count));
    char* end = std::to_chars(text + count + 1, text + sizeof text, exponent).ptr;
    text[count] = 'e';
    *end = '\0';
    double value = 0;
    auto result = std::from_chars(text, end, value);
    if (result.ec != std::errc{} || result.ptr != end) value = std::strtod(text, nullptr);
    return value;
}

}  // namespace gridio
