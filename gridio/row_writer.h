// Rows of values written on several threads: worker threads and the calling thread format
// the rows into buffers and the calling thread writes them in order, with the bytes, the write()
// calls and the failure reports of one fixed-field statement per row written one after another.
#pragma once

#include <cmath>
#include <cstddef>

#include "gridio/fieldwrite.h"
#include "gridio/render.h"
#include "gridio/threads.h"

namespace gridio {

// Work on each row just before its values are read, on the thread that formats it.
class RowPreparation {
  public:
    // Readies row `row`, numbered as the writer that runs it numbers rows, on worker
    // `worker` (0 up to the writer's thread count less 1). Runs once for every row, before
    // any of its values is read, several rows at a time on different workers: it may
    // change only what that row's values are read from, and must not allocate, fail or use
    // the record library.
    virtual void prepare_row(std::size_t row, unsigned worker) = 0;

  protected:
    ~RowPreparation() = default;
};

// The most characters that one buffer of formatted rows holds. The writer keeps at most two
// buffers for each of its threads, so 2 MiB a thread; a row of more characters than this
// (87381 fields of width 12) is written by the serial loop.
inline constexpr std::size_t row_buffer_size = std::size_t{1} << 20;

// The rows of a write: `rows` rows of `columns` values each.
struct RowCounts {
    std::size_t rows;
    std::size_t columns;
};

namespace row_writer_detail {

// The values of the rows behind `values`, for the writer that is not a template.
struct RowSource {
    const void* values;
    // Renders the `columns` fields of row `row` side by side at `out`; returns how many
    // were rendered before the first that would not read back (`columns` when none).
    std::size_t (*render)(const void* values, const LayoutElement& field, std::size_t row,
                          std::size_t columns, char* out);
    // Writes row `row` as one FieldWrite statement.
    void (*write_statement)(const void* values, int unit, const Layout& layout, std::size_t row,
                            std::size_t columns);
};

// The writer of write_rows, behind its value source.
void write_rows(int unit, const Layout& layout, RowCounts counts, const RowSource& source,
                RowPreparation* preparation, unsigned threads);

template <class RowValues>
std::size_t render(const void* values, const LayoutElement& field, std::size_t row,
                   std::size_t columns, char* out) {
    const RowValues& row_values = *static_cast<const RowValues*>(values);
    const auto value_at = row_values(row);
    for (std::size_t c = 0; c < columns; ++c, out += field.width) {
        const double x = value_at(c);
        render_field(out, x, field.width, field.decimals);
        // The test of FieldWrite::values, without its fatal end.
        if (field.must_read_back && (out[0] != ' ' || !std::isfinite(x)) &&
            read_back_failure(field, x, out))
            return c;
    }
    return columns;
}

template <class RowValues>
void write_statement(const void* values, int unit, const Layout& layout, std::size_t row,
                     std::size_t columns) {
    const RowValues& row_values = *static_cast<const RowValues*>(values);
    FieldWrite statement(unit, layout);
    statement.values(columns, row_values(row));
    statement.end();
}

}  // namespace row_writer_detail

// Writes rows 0..rows-1 on `unit` after `layout`, row k as one FieldWrite statement of the
// `columns` values value_at(0), value_at(1), ... of value_at = row_values(k), with
// preparation->prepare_row(k, worker) run first when a preparation is given. With `threads`
// above 1 and a layout of one real field, `threads` - 1 worker threads format the rows, at
// most 2 × threads buffers ahead of the calling thread, which writes them in order and
// formats the next rows itself whenever those it is to write are not ready; the file,
// the write() calls and every failure report are the serial loop's, and a value that would
// not read back ends the run after the rows before it, by its own row's statement.
// row_values and the value_at it gives are called on several threads at once and must
// only read. Every failure is fatal.
template <class RowValues>
void write_rows(int unit, const Layout& layout, RowCounts counts, const RowValues& row_values,
                RowPreparation* preparation = nullptr, unsigned threads = thread_count()) {
    const row_writer_detail::RowSource source{&row_values, row_writer_detail::render<RowValues>,
                                              row_writer_detail::write_statement<RowValues>};
    row_writer_detail::write_rows(unit, layout, counts, source, preparation, threads);
}

}  // namespace gridio
