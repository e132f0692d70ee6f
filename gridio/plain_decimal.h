// The plain decimal that fills grid files and rasters: read straight from text, without
// the general reader.
#pragma once

#include <cstdint>

#include "gridio/decimal.h"

namespace gridio {

// Scans a plain decimal at `p`: an optional sign, then 1 to 19 digits with at most one
// point among them, whose value integer × 10^-decimals converts exactly. Sets `value`
// (plus zero when every digit is zero, whatever the sign) and returns the character after
// the number; returns nullptr, leaving `value`, for any other text. Stops at the first
// character that is no digit or point, so a code-0 byte ends the scan.
inline const char* scan_plain_decimal(const char* p, double& value) {
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    std::uint64_t integer = 0;
    int digits = 0;
    int exponent = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++digits)
        integer = integer * 10 + static_cast<unsigned>(*p - '0');
    if (*p == '.')
        for (++p; *p >= '0' && *p <= '9'; ++p, ++digits, --exponent)
            integer = integer * 10 + static_cast<unsigned>(*p - '0');
    if (digits == 0 || digits > 19) return nullptr;
    double magnitude = 0;
    if (!exact_small_decimal(integer, exponent, magnitude)) return nullptr;
    value = negative && integer != 0 ? -magnitude : magnitude;
    return p;
}

}  // namespace gridio
