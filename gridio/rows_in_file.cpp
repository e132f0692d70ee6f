#include "gridio/rows_in_file.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>

#include "gridio/allocation.h"
#include "gridio/frame.h"
#include "gridio/memory_budget.h"
#include "gridio/row_reading.h"
#include "gridio/row_writer.h"
#include "gridio/statement.h"
#include "gridio/threads.h"
#include "gridio/together.h"
#include "gridio/units.h"

namespace gridio {

namespace {

constexpr std::uint64_t fixed_memory = std::uint64_t{8} << 20;
constexpr std::size_t smallest_read_ahead = std::size_t{64} << 10;
constexpr std::size_t largest_read_ahead = std::size_t{4} << 20;

// Runs work(r) for r = 0..count-1, the rows shared out to the threads in runs.
template <class Work>
void for_rows_together(std::size_t count, const Work& work) {
    const unsigned threads =
        static_cast<unsigned>(std::min<std::size_t>(std::min(thread_count(), max_together), count));
    run_together(threads, [&](unsigned t) {
        for (std::size_t r = count * t / threads; r < count * (t + 1) / threads; ++r) work(r);
    });
}

}  // namespace

bool leaves_values_in_file(int unit_number, std::int32_t columns, std::int32_t rows) {
    const auto nodes = static_cast<std::uint64_t>(columns) * static_cast<std::uint64_t>(rows);
    return !budget_holds_nodes(nodes) && unit(unit_number).regular_file;
}

void RowsInFile::Free::operator()(double* p) const {
    std::free(p);
}

std::uint64_t fingerprint(const double* values, std::size_t count) {
    // Four independent lanes, so that the multiplications overlap.
    std::uint64_t lane[4] = {0x9e3779b97f4a7c15, 0xc2b2ae3d27d4eb4f, 0x165667b19e3779f9,
                             0x27d4eb2f165667c5};
    std::size_t k = 0;
    for (; k + 4 <= count; k += 4)
        for (int l = 0; l < 4; ++l)
            lane[l] = std::rotl(lane[l] ^ std::bit_cast<std::uint64_t>(values[k + l]), 29) *
                      0x9fb21c651e98df25;
    for (; k < count; ++k)
        lane[0] =
            std::rotl(lane[0] ^ std::bit_cast<std::uint64_t>(values[k]), 29) * 0x9fb21c651e98df25;
    std::uint64_t h = count;
    for (const std::uint64_t l : lane) h = std::rotl(h ^ l, 31) * 0xff51afd7ed558ccd;
    return h ^ (h >> 33);
}

void RowsInFile::scan(int unit_number, std::int32_t columns, std::int32_t rows,
                      std::uint64_t budget, const BatchLook& look) {
    // What the program takes besides (its code, the units' buffers) comes off first, so
    // that the whole process stays within a budget of some MiB.
    budget_ = budget > 2 * fixed_memory ? budget - fixed_memory : budget / 2;
    budget = budget_;
    columns_ = columns;
    const std::uint64_t row_bytes = static_cast<std::uint64_t>(columns) * sizeof(double);
    batch_rows_ = static_cast<std::size_t>(
        std::clamp<std::uint64_t>(budget / 2 / row_bytes, 1, static_cast<std::uint64_t>(rows)));
    // Each reading thread takes a block of at least smallest_read_ahead: as many threads
    // as an eighth of the budget holds such blocks, so that many threads do not read ahead
    // past the budget (1 at least; the values read are the same whatever the threads).
    reading_threads_ = static_cast<unsigned>(std::clamp<std::uint64_t>(
        budget / 8 / smallest_read_ahead, 1, std::max(1u, thread_count())));
    const unsigned threads = reading_threads_;
    read_ahead_per_thread_ = std::clamp<std::size_t>(static_cast<std::size_t>(budget / 8 / threads),
                                                     smallest_read_ahead, largest_read_ahead);
    // calloc's zero pages are committed only as values arrive, so a header whose file ends
    // early never takes the memory it announces; what the batches note grows as they come.
    batch_.reset(static_cast<double*>(
        std::calloc(batch_rows_ * static_cast<std::size_t>(columns), sizeof(double))));
    if (!batch_) out_of_free_space("malloc failure");
    starts_.clear();
    fingerprints_.clear();
    for (std::int64_t first = 0; first < rows; first += static_cast<std::int64_t>(batch_rows_)) {
        const auto count = std::min(batch_rows_, static_cast<std::size_t>(rows - first));
        if (first > 0)
            std::fill(batch_.get(), batch_.get() + count * static_cast<std::size_t>(columns), 0.0);
        starts_.resize(static_cast<std::size_t>(first) + count + 1);
        fingerprints_.resize(static_cast<std::size_t>(first) + count);
        read_rows(unit_number, columns, static_cast<std::int32_t>(count),
                  RowPlaces{batch_.get(), columns}, {threads, read_ahead_per_thread_},
                  &starts_[static_cast<std::size_t>(first)]);
        for_rows_together(count, [&](std::size_t r) {
            fingerprints_[static_cast<std::size_t>(first) + r] =
                fingerprint(batch_.get() + r * static_cast<std::size_t>(columns),
                            static_cast<std::size_t>(columns));
        });
        if (look) look(batch_.get(), first, count);
    }
    starts_.back() = input_offset(unit(unit_number));
}

unsigned RowsInFile::writing_threads(unsigned wanted) const {
    const std::uint64_t per_thread = 2 * row_buffer_size;
    return static_cast<unsigned>(
        std::clamp<std::uint64_t>(budget_ / 4 / per_thread, 1, std::max(wanted, 1u)));
}

void RowsInFile::read_run(int unit_number, std::int64_t first, std::size_t count, double* at) {
    Unit& u = unit(unit_number);
    seek_input(u, starts_[static_cast<std::size_t>(first)]);
    const unsigned threads = reading_threads_;
    // Text read ahead for the run alone, when it is shorter than the usual block.
    const auto text = static_cast<std::size_t>(starts_[static_cast<std::size_t>(first) + count] -
                                               starts_[static_cast<std::size_t>(first)]);
    const std::size_t per_thread =
        std::clamp<std::size_t>(text / threads + 1, 1, read_ahead_per_thread_);
    std::fill(at, at + count * static_cast<std::size_t>(columns_), 0.0);
    read_rows(unit_number, columns_, static_cast<std::int32_t>(count), RowPlaces{at, columns_},
              {threads, per_thread});
}

const double* RowsInFile::read_again(int unit_number, std::int64_t first, std::int64_t step,
                                     std::size_t count) {
    const auto columns = static_cast<std::size_t>(columns_);
    if (step == 1) {
        read_run(unit_number, first, count, batch_.get());
    } else {
        for (std::size_t k = 0; k < count; ++k)
            read_run(unit_number, first + static_cast<std::int64_t>(k) * step, 1,
                     batch_.get() + k * columns);
    }
    std::atomic<bool> changed{false};
    for_rows_together(count, [&](std::size_t k) {
        const std::int64_t row = first + static_cast<std::int64_t>(k) * step;
        if (fingerprint(batch_.get() + k * columns, columns) !=
            fingerprints_[static_cast<std::size_t>(row)])
            changed.store(true, std::memory_order_relaxed);
    });
    if (changed.load()) {
        // Reported as a failure of the row's read statement, which the rows read in
        // parallel may not have run.
        begin_statement(unit_number, Direction::reading, list_io);
        fatal(Error::cannot_read_file, "input changed");
    }
    return batch_.get();
}

}  // namespace gridio
