#include "render.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace gridio {

void append_free_real(std::string& out, double x) {
    if (x == 0) {
        out += "  0.";
        return;
    }
    char t[64];
    std::snprintf(t, sizeof t, "%.9G", std::fabs(x));
    out += ' ';
    out += x < 0 ? '-' : ' ';
    const char* point = std::strchr(t, '.');
    const char* exponent = std::strchr(t, 'E');
    if (point && (!exponent || point < exponent)) {
        out += t;
    } else if (exponent) {
        out.append(t, static_cast<std::size_t>(exponent - t));
        out += '.';
        out += exponent;
    } else {
        out += t;
        out += '.';
    }
}

namespace {

// |x| * 10^decimals is exact in a 64-bit significand for these decimals (5^4 has 10 bits).
constexpr int max_exact_decimals = 4;
constexpr long double exact_scale[] = {1.0L, 10.0L, 100.0L, 1000.0L, 10000.0L};
constexpr long double exact_limit = 1.0e18L;

// The digits of "%#.*f" for a magnitude, formed from the exactly rounded scaled integer
// (ties to even, as printf rounds an exact tie). Returns the length, or 0 when the
// magnitude is beyond the exact method.
int fixed_digits_exact(char* t, double magnitude, int decimals) {
    if (decimals > max_exact_decimals) return 0;
    long double scaled = static_cast<long double>(magnitude) * exact_scale[decimals];
    if (!(scaled < exact_limit)) return 0;
    auto units = static_cast<std::uint64_t>(std::nearbyintl(scaled));
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, units).ptr;
    int count = static_cast<int>(end - digits);
    int integer_digits = count > decimals ? count - decimals : 0;
    int n = 0;
    if (integer_digits == 0) t[n++] = '0';
    else for (int k = 0; k < integer_digits; ++k) t[n++] = digits[k];
    t[n++] = '.';
    for (int k = 0; k < decimals - count; ++k) t[n++] = '0';
    for (int k = integer_digits; k < count; ++k) t[n++] = digits[k];
    return n;
}

int fixed_digits(char* t, std::size_t size, double magnitude, int decimals) {
    if (int n = fixed_digits_exact(t, magnitude, decimals)) return n;
    auto r = std::to_chars(t, t + size, magnitude, std::chars_format::fixed, decimals);
    int n = static_cast<int>(r.ptr - t);
    if (decimals == 0 && std::isfinite(magnitude)) t[n++] = '.';
    return n;
}

bool all_zero_digits(const char* t, int n) {
    for (int k = 0; k < n; ++k)
        if (t[k] >= '1' && t[k] <= '9') return false;
    return true;
}

}  // namespace

void render_field(char* out, double x, int width, int decimals) {
    bool minus = x < 0;
    double magnitude = minus ? -x : (x == 0 ? 0.0 : x);
    char t[400];
    int n = fixed_digits(t, sizeof t - 1, magnitude, decimals);
    if (minus && all_zero_digits(t, n)) minus = false;
    int length = n + (minus ? 1 : 0);
    if (length > width) {
        if (t[0] == '0' && length - 1 == width) {
            char* p = out;
            if (minus) *p++ = '-';
            std::memcpy(p, t + 1, static_cast<std::size_t>(n - 1));
        } else {
            std::memset(out, '*', static_cast<std::size_t>(width));
        }
        return;
    }
    std::memset(out, ' ', static_cast<std::size_t>(width - length));
    char* p = out + (width - length);
    if (minus) *p++ = '-';
    std::memcpy(p, t, static_cast<std::size_t>(n));
}

}  // namespace gridio
