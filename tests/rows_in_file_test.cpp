// Rows left in their file: the first reading stores, fails and stops as the row statements
// do; every row read again later, alone or with others, holds what the first reading
// found; a file changed in between ends the run.
#include "gridio/rows_in_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "gridio/freeread.h"
#include "gridio/row_reading.h"
#include "gridio/units.h"
#include "tests/support/environment.h"
#include "tests/support/process.h"
#include "tests/support/row_texts.h"

using namespace gridio;
using namespace testsupport;

namespace {

// Two units so that the file, once scanned on `test_unit`, can be reopened on `second_unit` and
// read again after the first unit is closed.
constexpr int test_unit = 14;
constexpr int second_unit = 15;
constexpr double marker = 424242;

// What the statements read: the rows one after another, then the value after them.
struct Reading {
    // Holds `columns * rows` values, row after row, in the order the statements read them.
    std::vector<double> values;
    // Starts at -1 so that a value after the rows that was never read is less likely to pass
    // unnoticed.
    double after = -1;
};

// Builds the reference: it opens the file, reads all rows with the row statements, reads one more
// free-format value and closes, so `after` shows where the statements stopped.
Reading read_by_statements(const std::string& path, int columns, int rows) {
    Reading got;
    got.values.assign(static_cast<std::size_t>(columns) * rows, 0.0);
    unitopen(test_unit, path, true);
    read_rows(test_unit, columns, rows, RowPlaces{got.values.data(), columns}, RowReading{1});
    freeread(test_unit, got.after);
    unitclose(test_unit);
    return got;
}

// Compares bytes, not values, so -0 and +0 count as different, and a NaN matches only the same NaN
// bits.
bool same_bits(const double* a, const double* b, std::size_t count) {
    return std::memcmp(a, b, count * sizeof(double)) == 0;
}

// A budget (of less than 16 MiB, half of which is left to the rest of the program) whose
// batches hold `rows` rows of `columns` values.
std::uint64_t budget_for_rows(int columns, int rows) {
    // For example, 4 columns and batches of 2 rows give 4 * 8 * 4 * 2 = 256 bytes. The test below
    // expects `batch_rows()` to come out as min(batch, rows).
    return 4 * sizeof(double) * static_cast<std::uint64_t>(columns) * rows;
}

// Scans the file with batches of `batch` rows and checks what each batch shows and where
// the reading stops; then reads rows again with every step from -3 to 3 and compares.
void expect_rows_as_statements(const std::string& path, int columns, int rows, int batch,
                               const std::string& what) {
    SCOPED_TRACE(what + ", batches of " + std::to_string(batch) + " rows");
    const Reading serial = read_by_statements(path, columns, rows);
    const auto width = static_cast<std::size_t>(columns);

    RowsInFile file;
    std::vector<double> shown;
    std::int64_t next_first = 0;
    unitopen(test_unit, path, true);
    file.scan(test_unit, columns, rows, budget_for_rows(columns, batch),
              [&](const double* values, std::int64_t first, std::size_t count) {
                  EXPECT_EQ(first, next_first);
                  EXPECT_LE(count, file.batch_rows());
                  next_first = first + static_cast<std::int64_t>(count);
                  shown.insert(shown.end(), values, values + count * width);
              });
    // The scan must leave the unit just past the rows, as the statements do, so the next value
    // read matches `serial.after`.
    double after = -1;
    freeread(test_unit, after);
    EXPECT_EQ(after, serial.after);
    EXPECT_EQ(file.batch_rows(), static_cast<std::size_t>(std::min(batch, rows)));
    ASSERT_EQ(shown.size(), serial.values.size());
    ASSERT_TRUE(same_bits(shown.data(), serial.values.data(), shown.size()));

    // Reading again goes through a second unit on the same file, and `test_unit` is closed before
    // any of it.
    unitopen_again(second_unit, test_unit);
    unitclose(test_unit);
    for (std::int64_t step : {1, 2, 3, -1, -2, -3}) {
        for (std::int64_t first : {0, 1, rows / 2, rows - 2, rows - 1}) {
            // Drops starts outside the file, such as rows - 2 = -1 when there is a single row.
            if (first < 0 || first >= rows) continue;
            // Number of rows reachable from `first` going by `step`. With rows = 3, first = 0 and
            // step = 1 it is (3 - 1 - 0) / 1 + 1 = 3; with first = 1 and step = -2 it is 1 / 2 + 1
            // = 1.
            const std::int64_t reachable =
                step > 0 ? (rows - 1 - first) / step + 1 : first / -step + 1;
            // Never asks for more rows than one batch holds.
            const auto count = static_cast<std::size_t>(
                std::min<std::int64_t>(reachable, static_cast<std::int64_t>(file.batch_rows())));
            const double* got = file.read_again(second_unit, first, step, count);
            for (std::size_t k = 0; k < count; ++k) {
                const std::int64_t row = first + static_cast<std::int64_t>(k) * step;
                ASSERT_TRUE(same_bits(got + k * width, &serial.values[row * width], width))
                    << "row " << row << " read again from row " << first << ", step " << step;
            }
        }
    }
    unitclose(second_unit);
}

class RowsInFileCases : public testing::TestWithParam<TextCase> {};

TEST_P(RowsInFileCases, ReadAgainAsByTheStatements) {
    TempDir dir;
    const std::string path = (dir / "rows.txt").string();
    write_file(path, GetParam().text);
    // Four columns and three rows: batches of 1 and 2 split the rows, and a batch of 3 holds all
    // of them.
    for (int batch : {1, 2, 3}) expect_rows_as_statements(path, 4, 3, batch, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Texts, RowsInFileCases, testing::ValuesIn(row_texts),
                         [](const testing::TestParamInfo<TextCase>& row) {
                             return std::string(row.param.name);
                         });

TEST(RowsInFile, RandomLayoutsReadAgainAsByTheStatements) {
    // A fixed seed makes every run write the same files.
    Rng rng(0x5eed1901);
    TempDir dir;
    const std::string path = (dir / "rows.txt").string();
    struct Shape {
        int columns, rows, per_line;
        double odd_rate;
    };
    const Shape shapes[] = {
        {1, 60, 0, 0.0}, {7, 50, 0, 0.05}, {45, 40, 10, 0.05}, {9, 70, 4, 0.1}, {300, 12, 0, 0.5}};
    for (const Shape& s : shapes) {
        write_file(path, random_rows(rng, s.columns, s.rows, s.per_line, s.odd_rate));
        // Batches of one row, of five rows, and of the whole file.
        for (int batch : {1, 5, s.rows})
            expect_rows_as_statements(path, s.columns, s.rows, batch,
                                      std::to_string(s.columns) + " columns, " +
                                          std::to_string(s.per_line) + " per line");
        // An ASSERT failure inside the helper only returns from the helper, so the loop stops
        // here.
        if (HasFatalFailure()) return;
    }
}

// Changes the file between the first reading and reading row 1 again.
void read_again_after(const std::string& path, void (*change)(const std::string&)) {
    RowsInFile file;
    unitopen(test_unit, path, true);
    // Scans a 3 x 3 file with room for one row per batch, then changes the file while the unit
    // stays open.
    file.scan(test_unit, 3, 3, budget_for_rows(3, 1));
    change(path);
    file.read_again(test_unit, 1, 1, 1);
}

TEST(RowsInFileDeathTest, AFileChangedSinceTheFirstReadingEndsTheRun) {
    // The threadsafe style runs each death case in a fresh run of the test program.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    const std::string path = (dir / "rows.txt").string();
    const std::string text = "1 2 3\n4 5 6\n7 8 9\n";
    const struct {
        const char* what;
        void (*change)(const std::string&);
        const char* first_line;
    } cases[] = {
        {"a digit changed", [](const std::string& p) { overwrite_file_at(p, 8, "7"); },
         "input changed: can't read file"},
        {"rows moved", [](const std::string& p) { overwrite_file_at(p, 0, "4 5 6\n1 2 3\n"); },
         "input changed: can't read file"},
        {"cut short", [](const std::string& p) { ::truncate(p.c_str(), 7); },
         "list in: end of file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(path, text);
        // The pattern is anchored at the start, so the message must be the first line of the
        // output.
        EXPECT_DEATH(read_again_after(path, c.change), std::string("^") + c.first_line + "\n");
    }
    // Unchanged, the row comes back.
    write_file(path, text);
    RowsInFile file;
    unitopen(test_unit, path, true);
    file.scan(test_unit, 3, 3, budget_for_rows(3, 1));
    const double* row = file.read_again(test_unit, 1, 1, 1);
    EXPECT_EQ(std::vector<double>(row, row + 3), (std::vector<double>{4, 5, 6}));
    unitclose(test_unit);
}

TEST(RowsInFile, FingerprintsTellValuesApart) {
    const double values[] = {1.0, 2.0, 3.0, 4.0, 5.0};
    const double minus_zero[] = {1.0, 2.0, 3.0, 4.0, -0.0};
    const double zero[] = {1.0, 2.0, 3.0, 4.0, 0.0};
    const double swapped[] = {2.0, 1.0, 3.0, 4.0, 5.0};
    EXPECT_EQ(fingerprint(values, 5), fingerprint(values, 5));
    EXPECT_NE(fingerprint(values, 5), fingerprint(swapped, 5));
    EXPECT_NE(fingerprint(values, 5), fingerprint(values, 4));
    // Zeros of opposite sign must not share a fingerprint, nor may the same values taken from a
    // different start or in a different count.
    EXPECT_NE(fingerprint(zero, 5), fingerprint(minus_zero, 5));
    EXPECT_NE(fingerprint(zero, 5), fingerprint(zero + 1, 4));
}

}  // namespace
