// The import of a raster GDAL reads: the grid file written from its values, as rasterimport
// writes it from the raster's header-labelled text.
#include <algorithm>
#include <atomic>
#include <future>
#include <memory>

#include "bathygrid/errors.h"
#include "bathygrid/file_checks.h"
#include "bathygrid/in_library.h"
#include "bathygrid/library_steps.h"
#include "bathygrid/progress.h"
#include "bathygrid/raster_source.h"
#include "gridio/fieldwrite.h"
#include "gridio/freewrite.h"
#include "gridio/gridfile.h"
#include "gridio/in_process.h"
#include "gridio/memory_budget.h"
#include "gridio/threads.h"
#include "gridio/units.h"
#include "rasterimport/raster_grid.h"

namespace bathygrid {

namespace {

// Rows of the raster read at once: as many as an eighth of the budget holds (two batches
// are held), from 1 row to 4 Mi values (32 MiB).
std::size_t batch_rows(std::int32_t columns) {
    const std::uint64_t values =
        std::clamp<std::uint64_t>(gridio::memory_budget() / 8 / 8, 1, std::uint64_t{4} << 20);
    return std::max<std::uint64_t>(1, values / static_cast<std::uint64_t>(columns));
}

// A batch of rows read, and the no-data values among them.
struct BatchRead {
    RowsOutcome outcome;
    std::uint64_t no_data;
};

// Ends the import when the raster's rows stopped short.
void end_on_unread_rows(const RowsOutcome& outcome, const std::string& source_name) {
    switch (outcome.end) {
        case RowsEnd::interrupted:
            throw Interrupted{};
        case RowsEnd::infinite_value:
            throw UsageError{source_name +
                             ": holds infinite values, which a grid file cannot; make them "
                             "no-data values first"};
        case RowsEnd::read_failed:
            throw RunFailure{"SOURCE " + source_name + ": " +
                             (outcome.why.empty() ? std::string("cannot be read") : outcome.why)};
        case RowsEnd::read:
            return;
    }
}

constexpr int grid_unit = rasterimport::grid_file_unit;
constexpr int depth_width = 10;  // the grid's depths: F10.2

// The nodes the window keeps along one axis: every stride-th from its first, or the centre
// of each whole block.
rasterimport::KeptNodes kept_nodes(const AxisWindow& axis) {
    const gridio::extended first = axis.blocks ? gridio::extended(axis.stride - 1) / 2 : 0;
    return {static_cast<std::int32_t>(axis.kept()), first, axis.stride};
}

}  // namespace

ImportOutcome import_step(const RasterSource& source, const NodeWindow& window,
                          const StepFile& raster, const StepFile& output,
                          const Transcript& transcript) {
    // The share of the grid written, by its rows: GDAL's reading has no one position, and
    // a window reads less than its source holds.
    std::atomic<long long> rows_written{0};
    const auto rows_kept = static_cast<std::size_t>(window.y.kept());
    const auto columns = static_cast<std::size_t>(window.x.kept());
    const auto grid_bytes =
        static_cast<long long>(grid_file_bytes(window.x.kept(), window.y.kept(), depth_width));
    const auto rows_in_all = std::max<long long>(static_cast<long long>(rows_kept), 1);
    const Progress progress(
        "import", grid_bytes, [&] { return rows_written.load() * grid_bytes / rows_in_all; },
        "written");
    return in_library(transcript, [&] {
        const RasterHeaderText text = source.header(window);
        source.size_cache_for(window);
        gridio::prompt(" Bathymetry filename: ");
        gridio::echo_answer(raster.shown);
        rasterimport::RasterHeader h{text.columns,  text.rows, gridio::east_of_zero(text.x_origin),
                                     text.y_origin, text.cell, text.no_data};
        rasterimport::show_header_line("ncols", h.nx);
        rasterimport::show_header_line("nrows", h.ny);
        rasterimport::show_header_line(text.x_label, h.x_origin);
        rasterimport::show_header_line(text.y_label, h.y_origin);
        rasterimport::show_header_line("cellsize", h.cell);
        rasterimport::show_header_line("NODATA_value", h.nodata);

        // The grid is written as the rows are read, so the no-data count that rasterimport
        // shows before it asks for the grid's name is shown after the grid is written.
        gridio::unitopen(grid_unit, output.path, false);
        rasterimport::write_grid_start(grid_unit, h, kept_nodes(window.x), kept_nodes(window.y));
        const std::size_t per_batch = std::min(batch_rows(static_cast<std::int32_t>(columns)),
                                               std::max<std::size_t>(rows_kept, 1));
        // Two batches: the next is read (and its no-data values counted) on a thread of its
        // own while the rows of this one are formatted and written.
        std::unique_ptr<double[]> batches[2] = {
            std::unique_ptr<double[]>(new double[per_batch * columns]),
            std::unique_ptr<double[]>(new double[rows_kept > per_batch ? per_batch * columns : 1])};
        const auto read_batch = [&](std::size_t first, double* into) {
            const std::size_t rows = std::min(per_batch, rows_kept - first);
            BatchRead read{source.read_rows(window, static_cast<std::int64_t>(first),
                                            static_cast<std::int64_t>(rows), into),
                           0};
            if (read.outcome.end == RowsEnd::read)
                read.no_data =
                    static_cast<std::uint64_t>(std::count(into, into + rows * columns, h.nodata));
            return read;
        };
        ImportOutcome outcome{static_cast<std::int32_t>(columns),
                              static_cast<std::int32_t>(rows_kept), 0};
        std::future<BatchRead> next =
            std::async(std::launch::async, read_batch, std::size_t{0}, batches[0].get());
        for (std::size_t first = 0, k = 0; first < rows_kept; first += per_batch, ++k) {
            const std::size_t rows = std::min(per_batch, rows_kept - first);
            const BatchRead read = next.get();
            end_on_unread_rows(read.outcome, raster.shown);
            outcome.no_data += read.no_data;
            double* values = batches[k % 2].get();
            if (first + per_batch < rows_kept)
                next = std::async(std::launch::async, read_batch, first + per_batch,
                                  batches[(k + 1) % 2].get());
            rasterimport::write_depth_rows(grid_unit, values, rows, columns, h.nodata,
                                           rasterimport::nodata_substitute, gridio::thread_count());
            rows_written += static_cast<long long>(rows);
        }
        rasterimport::show_nodata(outcome.no_data);
        gridio::prompt("Nerivale bathymetry filename: ");
        gridio::echo_answer(output.shown);
        gridio::unitclose(grid_unit);
        return outcome;
    });
}

}  // namespace bathygrid
