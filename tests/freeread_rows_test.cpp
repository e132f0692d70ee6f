// Rows of plain decimal values, the bulk of every grid file and raster: a row statement
// reads them straight from the input buffer, and must give bit for bit what strtod gives
// and what the value-by-value reader gives, whatever the separators, line ends and buffer
// boundaries. BATHYGRID_RANDOM_VALUES sets how many values (default a few hundred
// thousand).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gridio/freeread.h"
#include "gridio/units.h"
#include "tests/support/environment.h"
#include "tests/support/process.h"

using namespace gridio;

namespace {

constexpr long default_random_values = 400000;
constexpr int test_unit = 13;

long random_value_count() {
    return testsupport::random_value_count(default_random_values);
}

using Rng = std::mt19937_64;

long uniform(Rng& rng, long low, long high) {
    return std::uniform_int_distribution<long>(low, high)(rng);
}

// A plain decimal as grid files hold them, with the odd long mantissa, leading zeros and
// signs; the same text without separators is what strtod reads.
std::string random_plain_number(Rng& rng) {
    static const char* const signs[] = {"", "", "-", "+"};
    std::string text = signs[uniform(rng, 0, 3)];
    if (uniform(rng, 0, 9) == 0) text.append(static_cast<std::size_t>(uniform(rng, 1, 3)), '0');
    const long digits = uniform(rng, 0, 5) == 0 ? uniform(rng, 1, 24) : uniform(rng, 1, 7);
    const long point = uniform(rng, -1, digits);  // -1: no point
    std::string mantissa;
    for (long k = 0; k < digits; ++k) {
        if (k == point) mantissa += '.';
        mantissa += static_cast<char>('0' + uniform(rng, 0, 9));
    }
    if (point == digits) mantissa += '.';
    text.append(mantissa);
    return text;
}

// Separators between two values of a row, line breaks inside the row included; none of
// them makes a null value.
const char* random_separator(Rng& rng) {
    static const char* const separators[] = {" ",   "  ", "\t",  ",",     " ,",   ", ",
                                             " , ", "\n", ",\n", " \n  ", "\r\n", " \t \r\n"};
    return separators[uniform(rng, 0, 11)];
}

struct RowFile {
    std::string content;
    std::vector<std::vector<double>> rows;  // strtod of every value of every row
};

// Rows of random length; some lines carry values past the row's end, which the row
// statement drops with the rest of its line.
RowFile random_rows(Rng& rng, long values) {
    RowFile file;
    while (values > 0) {
        const long length = std::min(values, uniform(rng, 1, 60));
        std::vector<double> row;
        for (long k = 0; k < length; ++k) {
            const std::string number = random_plain_number(rng);
            file.content += number;
            // A number whose digits are all zero reads as plus zero, whatever its sign.
            const double value = std::strtod(number.c_str(), nullptr);
            row.push_back(value == 0 ? 0.0 : value);
            if (k + 1 < length) file.content += random_separator(rng);
        }
        if (uniform(rng, 0, 4) == 0) file.content += " 7.5 -1";
        file.content += uniform(rng, 0, 3) == 0 ? "\r\n" : "\n";
        file.rows.push_back(std::move(row));
        values -= length;
    }
    return file;
}

bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Reads every row of `file` with one statement per row: as a whole row, or value by
// value through the general reader.
std::vector<std::vector<double>> read_rows(const std::string& path, const RowFile& file,
                                           bool whole_rows) {
    std::vector<std::vector<double>> got;
    unitopen(test_unit, path, true);
    for (const std::vector<double>& expected : file.rows) {
        std::vector<double> row(expected.size(), -12345.0);
        FreeRead statement(test_unit);
        if (whole_rows)
            statement.items(row.data(), row.size());
        else
            for (double& value : row) statement.item(value);
        statement.end();
        got.push_back(std::move(row));
    }
    unitclose(test_unit);
    return got;
}

TEST(FreeReadRows, RandomPlainRowsMatchStrtodAndTheValueByValueReader) {
    Rng rng(0x5eed0101);
    testsupport::TempDir dir;
    const std::string path = (dir / "rows.txt").string();
    int failures = 0;
    // Files of a few MiB, so that values straddle the ends of the 1 MiB input buffer.
    constexpr long values_per_file = 300000;
    for (long left = random_value_count(); left > 0 && failures < 10; left -= values_per_file) {
        const RowFile file = random_rows(rng, std::min(left, values_per_file));
        testsupport::write_file(path, file.content);
        const auto whole = read_rows(path, file, true);
        const auto one_by_one = read_rows(path, file, false);
        for (std::size_t r = 0; r < file.rows.size() && failures < 10; ++r)
            for (std::size_t k = 0; k < file.rows[r].size() && failures < 10; ++k)
                if (!same_bits(whole[r][k], file.rows[r][k]) ||
                    !same_bits(one_by_one[r][k], file.rows[r][k])) {
                    ++failures;
                    ADD_FAILURE() << "row " << r << " value " << k << ": " << whole[r][k] << " / "
                                  << one_by_one[r][k] << " instead of " << file.rows[r][k];
                }
    }
}

struct RowCase {
    const char* name;
    const char* input;   // one row statement of three values, then a statement of one
    double expected[3];  // -1 marks a value that keeps its content (-1)
    double next;         // what the following statement reads
};

void PrintTo(const RowCase& c, std::ostream* os) {
    *os << c.name << ", input " << testing::PrintToString(std::string(c.input));
}

class FreeReadRowCases : public testing::TestWithParam<RowCase> {};

// Rows where the quick scan must hand over to the general reader, or stop exactly where
// the general reader would.
TEST_P(FreeReadRowCases, ReadLikeTheValueByValueReader) {
    const RowCase& c = GetParam();
    testsupport::TempDir dir;
    const std::string path = (dir / "row.txt").string();
    testsupport::write_file(path, c.input);
    unitopen(test_unit, path, true);
    double row[3] = {-1, -1, -1};
    FreeRead statement(test_unit);
    statement.items(row, 3);
    statement.end();
    double next = -1;
    FreeRead following(test_unit);
    following.item(next);
    following.end();
    unitclose(test_unit);
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(same_bits(row[k], c.expected[k])) << k << ": " << row[k];
    EXPECT_EQ(next, c.next);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FreeReadRowCases,
    testing::Values(
        RowCase{"null_between_commas", "1,,3\n9\n", {1, -1, 3}, 9},
        RowCase{"comma_at_line_start_is_null", "1\n,3 4\n9\n", {1, -1, 3}, 9},
        RowCase{"exponents_and_repeats", "1e1 2*2.5\n9\n", {10, 2.5, 2.5}, 9},
        RowCase{"sign_only_exponent", "1.5-1 2 3\n9\n", {0.15, 2, 3}, 9},
        RowCase{"slash_ends_the_row", "1 2 / 3\n9\n", {1, 2, -1}, 9},
        RowCase{"minus_zero_is_plus_zero", "-0 -0.0 -000.000\n9\n", {0.0, 0.0, 0.0}, 9},
        RowCase{"twenty_digits",
                "12345678901234567890 0.1 2\n9\n",
                {12345678901234567890.0, 0.1, 2},
                9},
        RowCase{"above_two_to_the_53", "9007199254740993 1 2\n9\n", {9007199254740992.0, 1, 2}, 9},
        RowCase{"rest_of_line_dropped", "1 2 3 4 5\n9\n", {1, 2, 3}, 9},
        RowCase{"crlf_everywhere", "1\r\n2\r\n3\r\n9\r\n", {1, 2, 3}, 9},
        RowCase{"last_value_then_comma", "1 2 3,\n9\n", {1, 2, 3}, 9},
        RowCase{"point_only_mantissas", "5. .25 +.5\n9\n", {5, 0.25, 0.5}, 9}),
    [](const testing::TestParamInfo<RowCase>& row) { return std::string(row.param.name); });

}  // namespace
