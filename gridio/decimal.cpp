/*
 * Converts a run of decimal digits and a power-of-ten exponent to a double, first by an exact
 * integer route, otherwise by building text for from_chars.
 */
#include "gridio/decimal.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace gridio {

namespace {
// Nineteen digits always fit in 64 bits.
constexpr int max_fast_digits = 19;
constexpr int max_exact_power = 22;
}  // namespace

double decimal_to_double(const char* digits, int count, std::int64_t exponent) {
    if (count <= max_fast_digits && exponent >= -max_exact_power && exponent <= max_exact_power) {
        std::uint64_t integer = 0;
        for (int k = 0; k < count; ++k)
            integer = integer * 10 + static_cast<unsigned>(digits[k] - '0');
        double value = 0;
        // When this declines, the text route below gives the result.
        if (exact_small_decimal(integer, static_cast<int>(exponent), value)) return value;
    }
    // Far outside the range of double: the result is an infinity or zero either way.
    if (exponent + count > 400) exponent = 400;
    if (exponent + count < -400) exponent = -400 - count;
    char text[80];
    std::memcpy(text, digits, static_cast<std::size_t>(count));
    // text[count] is left free for the 'e', which is written after the exponent.
    char* end = std::to_chars(text + count + 1, text + sizeof text, exponent).ptr;
    text[count] = 'e';
    *end = '\0';
    double value = 0;
    auto result = std::from_chars(text, end, value);
    // If from_chars fails, for example on a result out of range, strtod gives the infinity or
    // zero.
    if (result.ec != std::errc{} || result.ptr != end) value = std::strtod(text, nullptr);
    return value;
}

}  // namespace gridio
