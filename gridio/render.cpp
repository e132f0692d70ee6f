#include "gridio/render.h"

#include <bit>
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

constexpr int max_exact_decimals = 13;
// Every digit of the field, integer and decimal, in one 64-bit integer: below 10^19.
constexpr int max_exact_digits = 19;
constexpr std::uint64_t powers_of_ten[] = {
    1ULL,
    10ULL,
    100ULL,
    1000ULL,
    10000ULL,
    100000ULL,
    1000000ULL,
    10000000ULL,
    100000000ULL,
    1000000000ULL,
    10000000000ULL,
    100000000000ULL,
    1000000000000ULL,
    10000000000000ULL,
    100000000000000ULL,
    1000000000000000ULL,
    10000000000000000ULL,
    100000000000000000ULL,
    1000000000000000000ULL,
    10000000000000000000ULL,
};
constexpr double double_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,
                                           1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13,
                                           1e14, 1e15, 1e16, 1e17, 1e18, 1e19};

__extension__ typedef unsigned __int128 uint128;

// The magnitude of a finite value as mantissa × 2^exponent, exactly (the sign bit, -0's
// included, is ignored).
struct Binary {
    std::uint64_t mantissa;
    int exponent;
};

Binary binary_of(double magnitude) {
    const auto bits = std::bit_cast<std::uint64_t>(magnitude) & ~(std::uint64_t{1} << 63);
    const auto biased = static_cast<int>(bits >> 52);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased == 0) return {fraction, 1 - 1075};
    return {fraction | (std::uint64_t{1} << 52), biased - 1075};
}

// scaled × 2^exponent rounded to an integer, ties to even, as printf rounds the exact
// binary value; `scaled` must leave its top bit clear.
template <class Int>
std::uint64_t round_scaled(Int scaled, int exponent) {
    constexpr int bits = 8 * sizeof(Int);
    if (exponent >= 0)
        return static_cast<std::uint64_t>(scaled << exponent);  // fields too small for it
    const int shift = -exponent;
    if (shift >= bits) return 0;
    const Int quotient = scaled >> shift;
    const Int remainder = scaled & ((Int{1} << shift) - 1);
    const Int half = Int{1} << (shift - 1);
    return static_cast<std::uint64_t>(quotient +
                                      ((remainder > half) | ((remainder == half) & quotient & 1)));
}

// magnitude × 10^decimals rounded to an integer: M × 10^decimals fits 128 bits.
std::uint64_t scaled_round(double magnitude, int decimals) {
    const Binary b = binary_of(magnitude);
    return round_scaled(static_cast<uint128>(b.mantissa) * powers_of_ten[decimals], b.exponent);
}

// "%#.*f" of a magnitude below 10^19 with at most 13 decimals, written backwards so that
// it ends at `end`. Returns its first character.
char* fixed_text(char* end, std::uint64_t scaled, int decimals) {
    char* p = end;
    std::uint64_t integer = scaled / powers_of_ten[decimals];
    std::uint64_t fraction = scaled % powers_of_ten[decimals];
    for (int k = 0; k < decimals; ++k, fraction /= 10)
        *--p = static_cast<char>('0' + fraction % 10);
    *--p = '.';
    do {
        *--p = static_cast<char>('0' + integer % 10);
        integer /= 10;
    } while (integer);
    return p;
}

void place_in_field(char* out, const char* t, int n, bool minus, int width) {
    const int length = n + (minus ? 1 : 0);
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

bool all_zero_digits(const char* t, int n) {
    for (int k = 0; k < n; ++k)
        if (t[k] >= '1' && t[k] <= '9') return false;
    return true;
}

// Fields beyond the exact integer method: non-finite values, more than 13 decimals.
void render_field_general(char* out, double x, int width, int decimals) {
    bool minus = x < 0;
    const double magnitude = minus ? -x : (x == 0 ? 0.0 : x);
    char t[400];
    auto r = std::to_chars(t, t + sizeof t - 1, magnitude, std::chars_format::fixed, decimals);
    int n = static_cast<int>(r.ptr - t);
    if (decimals == 0 && std::isfinite(magnitude)) t[n++] = '.';
    if (minus && all_zero_digits(t, n)) minus = false;
    place_in_field(out, t, n, minus, width);
}

constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The same for up to 4 decimals in 64 bits: with 10^d = 5^d × 2^d, M × 5^d stays below 2^63.
template <int decimals>
std::uint64_t scaled_round_small(double magnitude) {
    static_assert(decimals <= 4);
    constexpr std::uint64_t five_to_the[] = {1, 5, 25, 125, 625};
    const Binary b = binary_of(magnitude);
    return round_scaled(b.mantissa * five_to_the[decimals], b.exponent + decimals);
}

// A field shape known when compiling: constant divisors, one fixed-size build of the field.
// Values that do not fit plainly (asterisks, the leading-zero rule, non-finite values) go
// to the general method.
template <int width, int decimals>
void render_known_field(char* out, double x) {
    constexpr int integer_room = width - decimals - 1;
    static_assert(integer_room >= 1 && integer_room + decimals <= max_exact_digits && width < 32);
    const bool negative = x < 0;
    const double magnitude = std::fabs(x);
    if (!(magnitude < double_powers_of_ten[integer_room])) {
        if (std::isfinite(magnitude))
            std::memset(out, '*', width);
        else
            render_field_general(out, x, width, decimals);
        return;
    }
    std::uint64_t scaled;
    if constexpr (decimals <= 4)
        scaled = scaled_round_small<decimals>(magnitude);
    else
        scaled = scaled_round(magnitude, decimals);
    constexpr std::uint64_t unit = powers_of_ten[decimals];
    std::uint64_t integer = scaled / unit;
    std::uint64_t fraction = scaled % unit;
    const bool minus = negative && scaled != 0;
    // Rounding up to 10^room, or a minus sign before `room` digits, leaves no room: the
    // general method decides between asterisks and the leading-zero rule.
    if (integer >= powers_of_ten[integer_room] ||
        (minus && integer >= powers_of_ten[integer_room - 1])) {
        render_field_general(out, x, width, decimals);
        return;
    }
    std::memset(out, ' ', width);
    char* p = out + width;
    int k = decimals;
    for (; k >= 2; k -= 2, fraction /= 100) {
        p -= 2;
        std::memcpy(p, digit_pairs + 2 * (fraction % 100), 2);
    }
    if (k == 1) *--p = static_cast<char>('0' + fraction);
    *--p = '.';
    for (; integer >= 100; integer /= 100) {
        p -= 2;
        std::memcpy(p, digit_pairs + 2 * (integer % 100), 2);
    }
    if (integer >= 10) {
        p -= 2;
        std::memcpy(p, digit_pairs + 2 * integer, 2);
    } else {
        *--p = static_cast<char>('0' + integer);
    }
    if (minus) *--p = '-';
}

}  // namespace

void render_field(char* out, double x, int width, int decimals) {
    if (width == 10 && decimals == 2) return render_known_field<10, 2>(out, x);
    if (width == 12 && decimals == 4) return render_known_field<12, 4>(out, x);
    if (width == 20 && decimals == 13) return render_known_field<20, 13>(out, x);
    if (width == 9 && decimals == 3) return render_known_field<9, 3>(out, x);
    const int integer_room = width - decimals - 1;
    if (decimals < 0 || decimals > max_exact_decimals || integer_room < 0 ||
        integer_room + decimals > max_exact_digits || !std::isfinite(x)) {
        render_field_general(out, x, width, decimals);
        return;
    }
    bool minus = x < 0;
    const double magnitude = minus ? -x : x;
    // Integer digits beyond the field's room never fit, whatever the rounding.
    if (!(magnitude < double_powers_of_ten[integer_room])) {
        std::memset(out, '*', static_cast<std::size_t>(width));
        return;
    }
    const std::uint64_t scaled = scaled_round(magnitude, decimals);
    if (scaled == 0) minus = false;
    char t[48];
    char* end = t + sizeof t;
    char* begin = fixed_text(end, scaled, decimals);
    place_in_field(out, begin, static_cast<int>(end - begin), minus, width);
}

}  // namespace gridio
