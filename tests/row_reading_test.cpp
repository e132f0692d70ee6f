// Rows read by every core: whatever the layout of the text and wherever it leaves the plain
// form, the values stored and the place where reading stops are those of the row statements
// run one after another. BATHYGRID_RANDOM_VALUES sets how many values the random files
// hold together (default a few hundred thousand).
#include "gridio/row_reading.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gridio/freeread.h"
#include "gridio/units.h"
#include "tests/support/environment.h"
#include "tests/support/process.h"

using namespace gridio;

namespace {

constexpr int test_unit = 13;
constexpr double marker = 424242;  // the value on the line after the rows

using Rng = std::mt19937_64;

int uniform(Rng& rng, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng);
}

struct Reading {
    std::vector<double> values;  // rows one after another
    double after = -1;           // what a statement reads after the rows
};

// Reads `rows` rows of `columns` values of the file at `path` in reverse order of storage,
// as the grid reader stores them, then one more statement.
Reading read_file(const std::string& path, int columns, int rows, const RowReading& how) {
    Reading got;
    got.values.assign(static_cast<std::size_t>(columns) * rows, 0.0);
    unitopen(test_unit, path, true);
    double* last_row = got.values.data() + static_cast<std::size_t>(columns) * (rows - 1);
    read_rows(test_unit, columns, rows, RowPlaces{last_row, -std::ptrdiff_t{columns}}, how);
    FreeRead next(test_unit);
    next.item(got.after);
    next.end();
    unitclose(test_unit);
    return got;
}

// Compares, bit for bit, what the statements alone read with what each split among
// threads reads, in blocks small enough to cut the text at many places.
void expect_same_as_statements(const std::string& path, int columns, int rows,
                               const std::string& what) {
    const Reading serial = read_file(path, columns, rows, RowReading{1});
    for (unsigned threads : {2u, 3u, 4u})
        for (std::size_t block :
             {std::size_t{1}, std::size_t{61}, std::size_t{4096}, std::size_t{1} << 20}) {
            const Reading parallel = read_file(path, columns, rows, RowReading{threads, block});
            ASSERT_EQ(parallel.after, serial.after)
                << what << ", " << threads << " threads, block " << block;
            for (std::size_t k = 0; k < serial.values.size(); ++k)
                ASSERT_EQ(std::memcmp(&parallel.values[k], &serial.values[k], sizeof(double)), 0)
                    << what << ", " << threads << " threads, block " << block << ": value " << k
                    << " is " << parallel.values[k] << " instead of " << serial.values[k];
        }
}

std::string plain_number(Rng& rng) {
    static const char* const signs[] = {"", "-", "", "+"};
    std::string text = signs[uniform(rng, 0, 3)];
    const int digits = uniform(rng, 1, 8);
    const int point = uniform(rng, -1, digits);
    for (int k = 0; k < digits; ++k) {
        if (k == point) text += '.';
        text += static_cast<char>('0' + uniform(rng, 0, 9));
    }
    return text;
}

// A value that the quick parse does not take, or a separator or line end it leaves to the
// statements.
std::string odd_value(Rng& rng) {
    static const char* const forms[] = {"1.5e2",  "2*3.25", "12345678901234567890.5", ",,", "7 /",
                                        "-0.0d1", "3*"};
    return forms[uniform(rng, 0, 6)];
}

// Rows laid out with `per_line` values on a line (0: a row to a line), and now and then
// (at `odd_rate` per row) text of another form: odd values, commas, CR LF, blank lines,
// short lines, values past the row's end. Marker lines follow the rows.
std::string random_rows(Rng& rng, int columns, int rows, int per_line, double odd_rate) {
    std::bernoulli_distribution odd(odd_rate);
    std::string text;
    for (int r = 0; r < rows; ++r) {
        const bool odd_row = odd(rng);
        const int odd_kind = odd_row ? uniform(rng, 0, 5) : -1;
        const int odd_at = uniform(rng, 0, columns - 1);
        if (odd_kind == 0) text += "\n";
        for (int c = 0; c < columns; ++c) {
            text += odd_kind == 1 && c == odd_at ? odd_value(rng) : plain_number(rng);
            if (c + 1 == columns) break;
            if (per_line > 0 && (c + 1) % per_line == 0)
                text += odd_kind == 2 ? "\r\n" : "\n";
            else if (odd_kind == 3 && c == odd_at)
                text += " , ";
            else if (odd_kind == 4 && c == odd_at)
                text += "\n";
            else
                text += uniform(rng, 0, 3) == 0 ? "\t" : " ";
        }
        if (odd_kind == 5 || uniform(rng, 0, 9) == 0) text += " 7.5 -1 /";
        text += odd_kind == 2 ? "\r\n" : "\n";
    }
    text += " 424242\n 424242\n 424242\n";  // more than a shifted row can take
    return text;
}

TEST(RowReading, RandomLayoutsReadAsByTheStatements) {
    Rng rng(0x5eed1801);
    testsupport::TempDir dir;
    const std::string path = (dir / "rows.txt").string();
    struct Shape {
        int columns, rows, per_line;
        double odd_rate;
    };
    const Shape shapes[] = {{1, 200, 0, 0.0},   {7, 150, 0, 0.02}, {50, 120, 0, 0.0},
                            {50, 120, 0, 0.05}, {45, 80, 10, 0.0}, {45, 80, 10, 0.05},
                            {23, 90, 23, 0.0},  {9, 200, 4, 0.1},  {300, 40, 0, 0.5}};
    long left = testsupport::random_value_count(400000);
    while (left > 0)
        for (const Shape& s : shapes) {
            const std::string text = random_rows(rng, s.columns, s.rows, s.per_line, s.odd_rate);
            testsupport::write_file(path, text);
            expect_same_as_statements(path, s.columns, s.rows,
                                      std::to_string(s.columns) + " columns, " +
                                          std::to_string(s.per_line) + " per line, odd " +
                                          std::to_string(s.odd_rate));
            left -= static_cast<long>(s.columns) * s.rows * 16;  // 16 readings of each file
            if (HasFatalFailure()) return;
        }
}

struct TextCase {
    const char* name;
    const char* text;  // three rows of four values, then the marker
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class RowReadingCases : public testing::TestWithParam<TextCase> {};

TEST_P(RowReadingCases, ReadAsByTheStatements) {
    testsupport::TempDir dir;
    const std::string path = (dir / "rows.txt").string();
    testsupport::write_file(path, GetParam().text);
    expect_same_as_statements(path, 4, 3, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RowReadingCases,
    testing::Values(
        TextCase{"row_to_a_line", "1 2 3 4\n5 6 7 8\n9 10 11 12\n424242\n"},
        TextCase{"two_lines_to_a_row", "1 2\n3 4\n5 6\n7 8\n9 10\n11 12\n424242\n"},
        TextCase{"a_line_longer_than_the_first", "1 2\n3 4\n5 6 77\n7 8\n9 10\n11 12\n424242\n"},
        TextCase{"first_line_longer_than_a_row", "1 2 3 4 99\n5 6 7 8\n9 10 11 12 13\n424242\n"},
        TextCase{"rest_of_row_line_dropped", "1 2 3 4 ,/ x\n5 6 7 8 'a\n9 10 11 12 */\n424242\n"},
        TextCase{"slash_shifts_the_rows_after_it",
                 "1 2\n3 4\n5 /\n7 8\n9 /                    \n11 12\n13 14\n15 16\n424242\n"},
        TextCase{"slash_in_the_last_row", "1 2 3 4\n5 6 7 8\n9 / 11 12\n424242\n"},
        TextCase{"null_values", "1 2 3 4\n5,,7 8\n9 10 11 12\n424242\n"},
        TextCase{"repeat_counts", "4*1.5\n5 6 7 8\n9 10 2*2\n424242\n"},
        TextCase{"blank_lines_between_rows", "1 2 3 4\n\n\n5 6 7 8\n\n9 10 11 12\n424242\n"},
        TextCase{"row_split_unevenly", "1 2 3 4\n5\n6 7 8\n9 10 11 12\n424242\n"},
        TextCase{"crlf_line_ends", "1 2 3 4\r\n5 6 7 8\r\n9 10 11 12\r\n424242\r\n"},
        TextCase{"exponents", "1 2 3 4\n5e1 6 7 8\n9 10 11 1.2E+2\n424242\n"},
        TextCase{"no_line_end_at_the_end", "1 2 3 4\n5 6 7 8\n9 10 11 12\n424242"},
        TextCase{"tabs_and_leading_blanks", "\t1\t2 3  4\n   5 6\t7 8\n9 10 11 12\t\n424242\n"},
        TextCase{"minus_zero", "-0 -0.0 1 2\n5 6 7 8\n9 10 11 12\n424242\n"}),
    [](const testing::TestParamInfo<TextCase>& row) { return std::string(row.param.name); });

// A FIFO is read ahead like a file; what its writer sends arrives in pieces.
TEST(RowReading, FifoReadsAsByTheStatements) {
    Rng rng(0x5eed1802);
    const std::string text = random_rows(rng, 30, 400, 0, 0.05);
    testsupport::TempDir dir;
    const std::string file = (dir / "rows.txt").string();
    const std::string fifo = (dir / "rows.fifo").string();
    testsupport::write_file(file, text);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const Reading serial = read_file(file, 30, 400, RowReading{1});
    std::thread writer([&] { testsupport::write_file(fifo, text); });
    const Reading parallel = read_file(fifo, 30, 400, RowReading{2, 1000});
    writer.join();
    EXPECT_EQ(parallel.after, marker);
    EXPECT_EQ(std::memcmp(parallel.values.data(), serial.values.data(),
                          serial.values.size() * sizeof(double)),
              0);
}

}  // namespace
