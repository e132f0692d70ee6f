// Rows read by every core: whatever the layout of the text and wherever it leaves the plain
// form, the values stored and the place where reading stops are those of the row statements
// run one after another. BATHYGRID_RANDOM_VALUES sets how many values the random files
// hold together (default a few hundred thousand).
#include "gridio/row_reading.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "gridio/freeread.h"
#include "gridio/units.h"
#include "tests/support/environment.h"
#include "tests/support/process.h"
#include "tests/support/row_texts.h"

using namespace gridio;
using namespace testsupport;

namespace {

constexpr int test_unit = 13;
constexpr double marker = 424242;  // the value on the line after the rows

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

// Reads random texts, one shape after another from `shapes`, each made by make(shape) and
// compared with what the statements read, until the random value count is spent.
template <class Shape, std::size_t count, class Make>
void expect_random_texts_read_as_statements(const Shape (&shapes)[count], const Make& make) {
    testsupport::TempDir dir;
    const std::string path = (dir / "rows.txt").string();
    long left = testsupport::random_value_count(400000);
    while (left > 0)
        for (const Shape& s : shapes) {
            testsupport::write_file(path, make(s));
            expect_same_as_statements(path, s.columns, s.rows,
                                      std::to_string(s.columns) + " columns, " +
                                          std::to_string(s.per_line) + " per line, odd " +
                                          std::to_string(s.odd_rate));
            left -= static_cast<long>(s.columns) * s.rows * 16;  // 16 readings of each file
            if (testing::Test::HasFatalFailure()) return;
        }
}

TEST(RowReading, RandomLayoutsReadAsByTheStatements) {
    Rng rng(0x5eed1801);
    struct Shape {
        int columns, rows, per_line;
        double odd_rate;
    };
    const Shape shapes[] = {{1, 200, 0, 0.0},   {7, 150, 0, 0.02}, {50, 120, 0, 0.0},
                            {50, 120, 0, 0.05}, {45, 80, 10, 0.0}, {45, 80, 10, 0.05},
                            {23, 90, 23, 0.0},  {9, 200, 4, 0.1},  {300, 40, 0, 0.5}};
    expect_random_texts_read_as_statements(shapes, [&](const Shape& s) {
        return random_rows(rng, s.columns, s.rows, s.per_line, s.odd_rate);
    });
}

// Rows of fields of one width, as the grid writers give them, are parsed many bytes at a
// time where the machine can; where such a row breaks the form, the statements take over.
TEST(RowReading, FixedWidthRowsReadAsByTheStatements) {
    Rng rng(0x5eed1803);
    struct Shape {
        int columns, rows, per_line, width, decimals;
        double odd_rate;
    };
    const Shape shapes[] = {{300, 40, 0, 10, 2, 0.0},  {300, 40, 0, 10, 2, 0.1},
                            {200, 30, 0, 12, 4, 0.05}, {45, 80, 10, 10, 2, 0.05},
                            {1, 300, 0, 16, 13, 0.05}, {7, 150, 0, 4, 1, 0.1},
                            {130, 30, 0, 9, 3, 0.3},   {1000, 6, 0, 16, 2, 0.2}};
    expect_random_texts_read_as_statements(shapes, [&](const Shape& s) {
        return fixed_width_rows(rng, s.columns, s.rows, s.per_line, s.width, s.decimals,
                                s.odd_rate);
    });
}

class RowReadingCases : public testing::TestWithParam<TextCase> {};

TEST_P(RowReadingCases, ReadAsByTheStatements) {
    testsupport::TempDir dir;
    const std::string path = (dir / "rows.txt").string();
    testsupport::write_file(path, GetParam().text);
    expect_same_as_statements(path, 4, 3, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Texts, RowReadingCases, testing::ValuesIn(row_texts),
                         [](const testing::TestParamInfo<TextCase>& row) {
                             return std::string(row.param.name);
                         });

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
