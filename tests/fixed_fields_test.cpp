// Lines of fixed-width fields parsed many bytes at once: a line taken gives, bit for bit,
// what strtod gives for each field; a line of any other form is refused, so that the row
// reader falls back to the statements. Random lines come from fixed seeds;
// BATHYGRID_RANDOM_VALUES sets how many values (default a few hundred thousand).
#include "gridio/fixed_fields.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/environment.h"

using namespace gridio;

namespace {

// The line followed by the bytes the parser may read past it (a further line of digits,
// so that what lies past the line looks like more fields).
std::string with_text_after(const std::string& line) {
    return line + '\n' + std::string(fixed_fields_overread, '7');
}

// Parses `line` as `count` fields with `vectors`; true and the values when it is taken.
bool parse(const std::string& line, int count, std::vector<double>& values, FieldVectors vectors) {
    const std::string text = with_text_after(line);
    values.assign(static_cast<std::size_t>(count), -999.0);
    return parse_fixed_fields(text.data(), line.size(), count, values.data(), vectors);
}

bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// What strtod gives for the field, with "-0.00" and the like read as plus zero, as the
// statements read them.
double expected_value(const std::string& field) {
    const double value = std::strtod(field.c_str(), nullptr);
    return value == 0.0 ? 0.0 : value;
}

// Each case runs with each width of vector; those the machine or build lacks are skipped.
class FixedFields : public testing::TestWithParam<FieldVectors> {
  protected:
    void SetUp() override {
        if (GetParam() > widest_field_vectors())
            GTEST_SKIP() << "this machine or build has no vectors this wide";
    }
    bool parse(const std::string& line, int count, std::vector<double>& values) const {
        return ::parse(line, count, values, GetParam());
    }
};

struct LineCase {
    const char* name;
    std::string line;
    int count;
};

// Lines of the form, each field's value checked against strtod.
const LineCase taken[] = {
    {"grid_depths", "   4878.77  -1234.50      0.00", 3},
    {"four_decimals", "  4878.7712 -1234.5000", 2},
    {"minus_zero_is_plus_zero", "   -0.00    0.00", 2},
    {"plus_sign", "  +12.25  -12.25", 2},
    {"first_field_without_a_blank", "12.25 2.50", 2},
    {"tab_for_a_blank", "\t 1.5\t-2.5", 2},
    {"nothing_before_the_point", "   .5  -.5", 2},
    {"two_characters", ".5", 1},
    {"fifteen_digits", "9999999999999.99 -99999999999.99", 2},
    {"one_field", "   123.456", 1},
    {"sign_before_point_only", "  -.25", 1},
};

TEST_P(FixedFields, LinesOfTheFormAreTakenAsStrtodReadsThem) {
    for (const LineCase& row : taken) {
        const std::string& line = row.line;
        std::vector<double> values;
        ASSERT_TRUE(parse(line, row.count, values)) << row.name;
        const std::size_t width = line.size() / static_cast<std::size_t>(row.count);
        for (int k = 0; k < row.count; ++k) {
            const std::string field = line.substr(static_cast<std::size_t>(k) * width, width);
            EXPECT_TRUE(same_bits(values[static_cast<std::size_t>(k)], expected_value(field)))
                << row.name << ", field " << k << " '" << field
                << "': " << values[static_cast<std::size_t>(k)];
        }
    }
}

// Lines of another form: the row reader leaves each to the statements, which read them
// as they always did (or report them).
const LineCase refused[] = {
    {"no_blank_between_fields", "12.3412.34", 2},
    {"field_overflows_into_the_next", "  1.00123.00", 2},
    {"sign_apart_from_digits", " - 1.00", 1},
    {"two_signs", " --1.00", 1},
    {"sign_after_a_digit", " 1-1.00", 1},
    {"blank_among_digits", " 1 1.00", 1},
    {"other_decimals_later", "  1.00 1.000", 2},
    {"letter", "  1.0a", 1},
    {"no_point", "   100", 1},
    {"no_decimals", "  100.", 1},
    {"two_points", "1.0.00", 1},
    {"carriage_return", "  1.00\r", 1},
    {"code_zero", std::string("  1.0\0", 6), 1},
    {"exponent", " 1.0e+01", 1},
    {"repeat_count", "  2*1.5", 1},
    {"comma", "  1.00,", 1},
    {"slash", "  1.00 /", 1},
    {"length_not_a_multiple", "  1.00  2.00 ", 2},
    {"wider_than_sixteen", "  123456789012.345", 1},
    {"sign_at_field_start_after_first", "  1.00-11.00", 2},
    {"only_blanks", "      ", 1},
    {"high_bytes", "  1.0\xb9", 1},
};

TEST_P(FixedFields, LinesOfAnotherFormAreRefused) {
    for (const LineCase& row : refused) {
        std::vector<double> values;
        EXPECT_FALSE(parse(row.line, row.count, values)) << row.name;
    }
}

// A field that breaks the form anywhere in a long line, in any run of it, refuses the line.
TEST_P(FixedFields, OneOddFieldAnywhereRefusesTheLine) {
    const int count = 400;  // several runs of fields
    std::string line;
    for (int k = 0; k < count; ++k) line += "  -12.50";
    std::vector<double> values;
    ASSERT_TRUE(parse(line, count, values));
    for (int k : {0, 1, 127, 128, 129, 250, count - 1})
        for (const char* odd :
             {"  -12.5x", "  12-.50", " 1 12.50", "-1-12.50", "  -1250.", "\r-12.500"}) {
            std::string changed = line;
            changed.replace(static_cast<std::size_t>(k) * 8, 8, odd);
            EXPECT_FALSE(parse(changed, count, values)) << "field " << k << " '" << odd << "'";
        }
}

// Random lines of random widths and decimals, the values random in sign and size: each
// taken line gives strtod's value for every field.
TEST_P(FixedFields, RandomLinesGiveStrtodsValues) {
    std::mt19937_64 rng(0x5eed2701);
    long left = testsupport::random_value_count(300000);
    std::vector<double> values;
    char field[64];
    while (left > 0) {
        const int width = std::uniform_int_distribution<int>(4, 16)(rng);
        // A blank, a digit before the point and the point besides.
        const int decimals = std::uniform_int_distribution<int>(1, width - 3)(rng);
        const int count = std::uniform_int_distribution<int>(1, 600)(rng);
        const int max_digits = width - 2;  // a blank and the point besides
        std::string line;
        std::vector<std::string> fields;
        for (int k = 0; k < count; ++k) {
            const int digits = std::uniform_int_distribution<int>(decimals, max_digits)(rng);
            std::uint64_t whole = 0;
            for (int d = 0; d < digits; ++d)
                whole = whole * 10 + std::uniform_int_distribution<unsigned>(0, 9)(rng);
            std::uint64_t scale = 1;
            for (int d = 0; d < decimals; ++d) scale *= 10;
            std::snprintf(field, sizeof field, "%llu.%0*llu",
                          static_cast<unsigned long long>(whole / scale), decimals,
                          static_cast<unsigned long long>(whole % scale));
            std::string text = field;
            // A minus sign where a blank still comes before it.
            if (text.size() + 2 <= static_cast<std::size_t>(width) && (rng() & 1))
                text = '-' + text;
            text = std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
            fields.push_back(text);
            line += text;
        }
        ASSERT_TRUE(parse(line, count, values)) << "width " << width << ", decimals " << decimals;
        for (int k = 0; k < count; ++k)
            ASSERT_TRUE(same_bits(values[static_cast<std::size_t>(k)],
                                  expected_value(fields[static_cast<std::size_t>(k)])))
                << "'" << fields[static_cast<std::size_t>(k)] << "' read as "
                << values[static_cast<std::size_t>(k)];
        left -= count;
    }
}

INSTANTIATE_TEST_SUITE_P(Vectors, FixedFields,
                         testing::Values(FieldVectors::bits_256, FieldVectors::bits_512),
                         [](const testing::TestParamInfo<FieldVectors>& row) {
                             return row.param == FieldVectors::bits_512 ? "bits_512" : "bits_256";
                         });

}  // namespace
