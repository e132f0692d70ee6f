// Rows of values left in their file instead of memory: a first reading checks every value
// and notes where each row starts and a fingerprint of its values; the rows are read again
// from there later, a batch at a time, and checked against their fingerprints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace gridio {

// Looks at one batch of the first reading: `count` rows of values, row after row, the
// first of them row `first` of the file's rows.
using BatchLook = std::function<void(const double* values, std::int64_t first, std::size_t count)>;

class RowsInFile {
  public:
    // Reads `rows` rows of `columns` values from `unit`, a regular file, as read_rows does
    // (the same values, failures and position afterwards), a batch at a time, and hands
    // each batch to `look` when given. Of `budget` bytes, 8 MiB are left to the rest of the
    // program (half, when the budget is below 16 MiB); of what remains, a batch takes at
    // most a half (one row at least) and the text read ahead at most an eighth, read by
    // fewer threads than thread_count() when an eighth does not hold 64 KiB for each. Fails with
    // 113 "out of free space", context "malloc failure", when the batch cannot be had.
    void scan(int unit, std::int32_t columns, std::int32_t rows, std::uint64_t budget,
              const BatchLook& look = {});

    // Rows that one batch holds.
    std::size_t batch_rows() const { return batch_rows_; }

    // Of `wanted` threads, how many may write rows within the budget: the row writer's
    // buffers, 2 MiB a thread, take at most a quarter of it (1 thread at least).
    unsigned writing_threads(unsigned wanted) const;

    // Reads again, from `unit` open on the same file, the `count` rows (at most
    // batch_rows()) first, first + step, first + 2 × step, ... of the file's rows; returns
    // their values, row after row, valid until the next call. A row whose values differ
    // from the first reading ends the run with 126 "can't read file", context "input
    // changed"; a failing read ends it as the row's statement does.
    const double* read_again(int unit, std::int64_t first, std::int64_t step, std::size_t count);

  private:
    // Reads `count` consecutive rows from row `first` on into the batch from `at` on.
    void read_run(int unit, std::int64_t first, std::size_t count, double* at);

    std::uint64_t budget_ = 0;
    std::int32_t columns_ = 0;
    std::size_t batch_rows_ = 0;
    unsigned reading_threads_ = 1;
    std::size_t read_ahead_per_thread_ = 0;
    struct Free {
        void operator()(double* p) const;
    };
    std::unique_ptr<double[], Free> batch_;  // from calloc: zero pages until stored to
    std::vector<std::int64_t> starts_;       // where each row starts; then where the rows end
    std::vector<std::uint64_t> fingerprints_;
};

// Whether the values of a grid of columns × rows read on `unit` are left in the file: the
// memory budget does not hold them and the unit is a regular file, which can be read again.
bool leaves_values_in_file(int unit, std::int32_t columns, std::int32_t rows);

// A fingerprint of the bits of `count` values: changes when any value does.
std::uint64_t fingerprint(const double* values, std::size_t count);

}  // namespace gridio
