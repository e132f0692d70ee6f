// Number renderings: free-format reals (single and double) and integers, and fixed real
// fields, as they reach a file; and fixed fields against the C library's "%#.*f".
#include "gridio/render.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "gridio/fieldwrite.h"
#include "gridio/freewrite.h"
#include "tests/record_files.h"
#include "tests/support/environment.h"

using namespace gridio;
using recordtest::written_by;

namespace {

enum class Kind { single, dbl, integer, field };

struct Rendering {
    Kind kind;
    double value;
    int width;     // field only
    int decimals;  // field only
    std::string expected;
};

std::string stars(int width) {
    return std::string(static_cast<std::size_t>(width), '*');
}

Rendering single(double v, std::string e) {
    return {Kind::single, v, 0, 0, std::move(e)};
}
Rendering dbl(double v, std::string e) {
    return {Kind::dbl, v, 0, 0, std::move(e)};
}
Rendering integer(double v, std::string e) {
    return {Kind::integer, v, 0, 0, std::move(e)};
}
Rendering field(int w, int d, double v, std::string e) {
    return {Kind::field, v, w, d, std::move(e)};
}

// The line that one statement writes for the row: a free-format write of the one item,
// or a fixed-field write of the one value after a layout of one real field.
std::string line_for(const Rendering& r) {
    return written_by([&](int unit) {
        switch (r.kind) {
            case Kind::single:
                freewrite(unit, static_cast<float>(r.value));
                break;
            case Kind::dbl:
                freewrite(unit, r.value);
                break;
            case Kind::integer:
                freewrite(unit, static_cast<std::int32_t>(r.value));
                break;
            case Kind::field: {
                const LayoutElement elements[] = {real_field(r.width, r.decimals)};
                fieldwrite(unit, Layout{"(F)", elements}, {r.value});
                break;
            }
        }
    });
}

const char* kind_name(Kind k) {
    switch (k) {
        case Kind::single:
            return "single";
        case Kind::dbl:
            return "double";
        case Kind::integer:
            return "integer";
        case Kind::field:
            return "field";
    }
    return "?";
}

const std::vector<Rendering> renderings = {
    // Free-format reals: as a single, then as a double.
    single(60.0, "  60."),
    dbl(60.0, "  60."),
    single(0.1, "  0.100000001"),
    dbl(0.1, "  0.1"),
    single(-0.5, " -0.5"),
    dbl(-0.5, " -0.5"),
    single(1.0e10, "  1.E+10"),
    dbl(1.0e10, "  1.E+10"),
    single(9.8, "  9.80000019"),
    dbl(9.8, "  9.8"),
    single(0.0001, "  9.99999975E-05"),
    dbl(0.0001, "  0.0001"),
    single(123456789.0, "  123456792."),
    dbl(123456789.0, "  123456789."),
    single(1234567890.0, "  1.23456794E+09"),
    dbl(1234567890.0, "  1.23456789E+09"),
    single(0.0, "  0."),
    dbl(0.0, "  0."),
    single(-0.0, "  0."),
    dbl(-0.0, "  0."),
    dbl(0.123456789012, "  0.123456789"),
    // Integers.
    integer(0, " 0"),
    integer(4500, " 4500"),
    integer(-7, " -7"),
    integer(-2147483648.0, " -2147483648"),
    // Fixed fields at the four widths.
    field(20, 13, 60.0, "    60.0000000000000"),
    field(12, 4, 60.0, "     60.0000"),
    field(10, 2, 60.0, "     60.00"),
    field(9, 3, 60.0, "   60.000"),
    field(20, 13, 0.1, "     0.1000000000000"),
    field(12, 4, 0.1, "      0.1000"),
    field(10, 2, 0.1, "      0.10"),
    field(9, 3, 0.1, "    0.100"),
    field(20, 13, -0.5, "    -0.5000000000000"),
    field(12, 4, -0.5, "     -0.5000"),
    field(10, 2, -0.5, "     -0.50"),
    field(9, 3, -0.5, "   -0.500"),
    field(20, 13, 139.5, "   139.5000000000000"),
    field(12, 4, 139.5, "    139.5000"),
    field(10, 2, 139.5, "    139.50"),
    field(9, 3, 139.5, "  139.500"),
    field(20, 13, -0.00001, "    -0.0000100000000"),
    field(12, 4, -0.00001, "      0.0000"),
    field(10, 2, -0.00001, "      0.00"),
    field(9, 3, -0.00001, "    0.000"),
    field(20, 13, 0.0, "     0.0000000000000"),
    field(12, 4, 0.0, "      0.0000"),
    field(10, 2, 0.0, "      0.00"),
    field(9, 3, 0.0, "    0.000"),
    field(20, 13, -0.0, "     0.0000000000000"),
    field(12, 4, -0.0, "      0.0000"),
    field(10, 2, -0.0, "      0.00"),
    field(9, 3, -0.0, "    0.000"),
    field(20, 13, 1234567.0, stars(20)),
    field(12, 4, 1234567.0, "1234567.0000"),
    field(10, 2, 1234567.0, "1234567.00"),
    field(9, 3, 1234567.0, stars(9)),
    field(20, 13, -1234567.0, stars(20)),
    field(12, 4, -1234567.0, stars(12)),
    field(10, 2, -1234567.0, stars(10)),
    field(9, 3, -1234567.0, stars(9)),
    field(20, 13, 1.0e10, stars(20)),
    field(12, 4, 1.0e10, stars(12)),
    field(10, 2, 1.0e10, stars(10)),
    field(9, 3, 1.0e10, stars(9)),
    // The widest magnitudes that fit, plus and minus, and the first that do not.
    field(20, 13, 999999.0, "999999.0000000000000"),
    field(20, 13, 1000000.0, stars(20)),
    field(20, 13, -99999.0, "-99999.0000000000000"),
    field(20, 13, -100000.0, stars(20)),
    field(12, 4, 9999999.0, "9999999.0000"),
    field(12, 4, 10000000.0, stars(12)),
    field(12, 4, -999999.0, "-999999.0000"),
    field(12, 4, -1000000.0, stars(12)),
    field(10, 2, 9999999.0, "9999999.00"),
    field(10, 2, 10000000.0, stars(10)),
    field(10, 2, -999999.0, "-999999.00"),
    field(10, 2, -1000000.0, stars(10)),
    field(9, 3, 99999.0, "99999.000"),
    field(9, 3, 100000.0, stars(9)),
    field(9, 3, -9999.0, "-9999.000"),
    field(9, 3, -10000.0, stars(9)),
    // Rounding decides the width: 99999.9996 becomes 100000.000.
    field(9, 3, 99999.9996, stars(9)),
    // The leading-zero rule, on widths that the programs do not use.
    field(4, 3, 0.5, ".500"),
    field(4, 3, -0.5, stars(4)),
    field(5, 3, -0.5, "-.500"),
    field(4, 3, 0.0, ".000"),
};

TEST(Rendering, EveryTableRowAsWritten) {
    for (const Rendering& r : renderings) {
        SCOPED_TRACE(testing::Message() << kind_name(r.kind) << " " << r.width << "." << r.decimals
                                        << " of " << r.value);
        EXPECT_EQ(line_for(r), r.expected + "\n");
    }
}

// ---------------------------------------------------------------------------------------
// Fixed fields against the C library: "%#.*f" of the magnitude, then the sign and
// asterisk rules, over values chosen to hit exact ties, rounding boundaries and the
// limits of each field's width.

std::string reference_field(double x, int width, int decimals) {
    bool minus = x < 0;
    char t[512];
    std::snprintf(t, sizeof t, "%#.*f", decimals, std::fabs(x));
    if (minus && std::strpbrk(t, "123456789") == nullptr) minus = false;
    const std::string digits = t;
    const std::size_t n = digits.size() + (minus ? 1 : 0);
    const auto w = static_cast<std::size_t>(width);
    const std::string sign = minus ? "-" : "";
    if (n > w) {
        if (digits[0] == '0' && n - 1 == w) return sign + digits.substr(1);
        return std::string(w, '*');
    }
    return std::string(w - n, ' ') + sign + digits;
}

class FieldValues {
  public:
    FieldValues(std::uint64_t seed, int width, int decimals)
        : random_(seed), width_(width), decimals_(decimals) {}

    double next() {
        double x = draw();
        return coin() ? -x : x;
    }

  private:
    double draw() {
        switch (pick(8)) {
            case 0:
                return log_uniform();
            case 1:
                return exact_tie();
            case 2:
                return nudged(exact_tie());
            case 3:
                return nudged(rounding_boundary(integer_digits_limit()));
            case 4:
                return nudged(rounding_boundary(pick(integer_digits_limit() + 1)));
            case 5:
                return nudged(0.5 * std::pow(10.0, -decimals_));  // rounds to zero or not
            case 6:
                return nudged(exact_method_limit());
            default:
                return random_bits();
        }
    }

    std::uint64_t pick(std::uint64_t n) {
        return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(random_);
    }
    bool coin() { return pick(2) == 1; }

    // Integer digits that a plus value of the field can hold.
    int integer_digits_limit() const { return width_ - decimals_ - 1; }

    // Magnitudes spread evenly over the decades from below the last decimal to beyond
    // the width.
    double log_uniform() {
        std::uniform_real_distribution<double> exponent(-decimals_ - 3.0,
                                                        integer_digits_limit() + 2.0);
        return std::pow(10.0, exponent(random_));
    }

    // An odd multiple of 2^-(decimals+1): its decimal expansion ends in a 5 just after
    // the last decimal kept, so the value lies exactly halfway between two renderings.
    double exact_tie() {
        const double step = std::ldexp(1.0, -(decimals_ + 1));
        const double top = std::pow(10.0, integer_digits_limit() + 1) / step;
        const int top_bits = std::min(static_cast<int>(std::log2(top)), 52);
        // Numerators of every size alike, so that small ties such as 0.125 come up often.
        const std::uint64_t k =
            pick(std::uint64_t{1} << (1 + pick(static_cast<std::uint64_t>(top_bits))));
        return static_cast<double>(k | 1) * step;
    }

    // The value at which a field of `digits` integer digits rounds up to one more digit.
    double rounding_boundary(std::uint64_t digits) const {
        return std::pow(10.0, static_cast<double>(digits)) - 0.5 * std::pow(10.0, -decimals_);
    }

    // Where the exact integer method hands over to the general conversion.
    double exact_method_limit() const { return 1.0e18 / std::pow(10.0, decimals_); }

    // x moved by up to 16 units in the last place either way.
    double nudged(double x) {
        const int steps = static_cast<int>(pick(33)) - 16;
        const double toward = steps < 0 ? -INFINITY : INFINITY;
        for (int k = 0; k < std::abs(steps); ++k) x = std::nextafter(x, toward);
        return std::fabs(x);
    }

    double random_bits() {
        for (;;) {
            const std::uint64_t bits = random_();
            double x;
            std::memcpy(&x, &bits, sizeof x);
            if (std::isfinite(x)) return std::fabs(x);
        }
    }

    std::mt19937_64 random_;
    int width_;
    int decimals_;
};

struct Shape {
    int width;
    int decimals;
};

// Renders `count` drawn values for each shape and compares them with the reference.
void expect_agreement(const std::vector<Shape>& shapes, std::uint64_t count) {
    const std::uint64_t seed = testsupport::environment_number("BATHYGRID_RANDOM_SEED", 20240611);
    for (const Shape& shape : shapes) {
        FieldValues values(seed + static_cast<std::uint64_t>(shape.width), shape.width,
                           shape.decimals);
        std::uint64_t mismatches = 0;
        std::string first_mismatches;
        std::vector<char> field(static_cast<std::size_t>(shape.width));
        for (std::uint64_t k = 0; k < count; ++k) {
            const double x = values.next();
            render_field(field.data(), x, shape.width, shape.decimals);
            const std::string got(field.begin(), field.end());
            const std::string want = reference_field(x, shape.width, shape.decimals);
            if (got == want) continue;
            if (++mismatches <= 10) {
                char value[64];
                std::snprintf(value, sizeof value, "%a", x);
                first_mismatches +=
                    std::string(value) + ": got \"" + got + "\", want \"" + want + "\"\n";
            }
        }
        EXPECT_EQ(mismatches, 0u) << "width " << shape.width << ", " << shape.decimals
                                  << " decimals, seed " << seed << ":\n"
                                  << first_mismatches;
    }
}

// The four shapes of the grid files and the extent lines; BATHYGRID_RANDOM_VALUES values
// each (the benchmark runs ten million).
TEST(Rendering, FieldsAgreeWithPrintfOnRandomValues) {
    expect_agreement({{20, 13}, {12, 4}, {10, 2}, {9, 3}},
                     testsupport::environment_number("BATHYGRID_RANDOM_VALUES", 100000));
}

// Shapes that the programs do not use: no decimals, no room for an integer digit, and
// fields wider than 20 characters.
TEST(Rendering, FieldsAgreeWithPrintfAtOtherShapes) {
    expect_agreement({{1, 0}, {3, 0}, {4, 3}, {5, 3}, {22, 2}, {25, 10}, {30, 13}, {40, 20}},
                     20000);
}

}  // namespace
