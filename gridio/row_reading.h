// Rows of values, each read by one free-format statement, parsed by every core.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gridio/threads.h"

namespace gridio {

// Where the rows go: the values of the r-th row read (0 for the first) are stored from
// first + r × stride on; a negative stride fills a matrix from its last row back.
struct RowPlaces {
    double* first;
    std::ptrdiff_t stride;
    double* row(std::int64_t r) const { return first + r * stride; }
};

// How the rows are read: by `threads` threads (1: the statements alone), taking the text
// in blocks of `block_per_thread` bytes for each thread.
struct RowReading {
    unsigned threads = thread_count();
    std::size_t block_per_thread = std::size_t{4} << 20;
};

// Reads `rows` rows of `columns` values from `unit`, each as one free-format statement of
// `columns` double items that then drops the rest of its line, into places.row(0), ...,
// which must hold zeros (what a null value or a slash leaves there):
// every value, failure and the unit's position afterwards are those of the statements run
// one after another. With more than one thread, the lines of a regular file or FIFO that
// hold plain decimals, laid out alike in every row, are parsed by all threads at once; any
// other text is read by the statements themselves. Input is buffered ahead up to
// threads × block_per_thread bytes, at most 64 MiB (less when that much memory cannot be
// had); once such a block held lines of one length, the rest of a regular file is read
// by each thread straight from the file into a buffer of its own, up to block_per_thread
// bytes (at most 256 KiB) at a time. When `starts` is given and the unit is a regular file,
// starts[r] receives the offset in the file of the record on which row r's statement begins.
void read_rows(int unit, std::int32_t columns, std::int32_t rows, RowPlaces places,
               const RowReading& how = {}, std::int64_t* starts = nullptr);

}  // namespace gridio
