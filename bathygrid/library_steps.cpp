#include "bathygrid/library_steps.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <string_view>
#include <utility>

#include "bathygrid/errors.h"
#include "bathygrid/progress.h"
#include "bathygrid/raster_source.h"
#include "bathygrid/run.h"
#include "gridio/allocation.h"
#include "gridio/fieldwrite.h"
#include "gridio/freewrite.h"
#include "gridio/in_process.h"
#include "gridio/memory_budget.h"
#include "gridio/threads.h"
#include "gridio/units.h"
#include "gridthin/thinning.h"
#include "rasterimport/raster_grid.h"
#include "rasterimport/text_import.h"

namespace bathygrid {

namespace {

// Runs `work` over the library with its console going to `transcript`; afterwards, done
// or not, the library is readied for the next step (its units closed, kept inputs let go).
template <class Work>
auto in_library(const Transcript& transcript, Work work) {
    try {
        const gridio::FailureScope scope;
        const gridio::ConsoleCapture console(transcript);
        auto result = work();
        gridio::reset_after_fatal();
        return result;
    } catch (const gridio::Failure& failure) {
        gridio::reset_after_fatal();
        throw ProgramFailure{std::string(failure.report()),
                             FailureIdentity{failure.number(), std::string(failure.context())}};
    } catch (const gridio::StopRequested&) {
        gridio::reset_after_fatal();
        throw Interrupted{};
    } catch (...) {
        gridio::reset_after_fatal();
        throw;
    }
}

// " Bathymetry filename: " and the name, as the programs ask for their input.
void ask_input_name(const StepFile& input) {
    gridio::freewrite(gridio::stdout_unit, "Reading Bathymetry");
    gridio::prompt(" Bathymetry filename: ");
    gridio::echo_answer(input.shown);
}

gridio::GridOutput output_of(const StepFile& f) {
    return {f.path, f.shown};
}

}  // namespace

// A progress line while the file `input` is read, named after the program the step stands for.
Progress reading_progress(const char* program, const std::string& input) {
    return Progress(program, file_size(input), [input] { return read_position(input); });
}

void thin_step(const StepFile& input, const ThinWindow& w, const StepFile& output,
               const Transcript& transcript) {
    const Progress progress = reading_progress("gridthin", input.path);
    in_library(transcript, [&] {
        ask_input_name(input);
        gridio::Grid grid;
        gridio::read_grid(grid, input.path, gridio::InputFile::kept,
                          gridio::DepthsHeld::within_budget);
        gridio::GivenAnswers answers({gridio::given_integer(w.x_stride),
                                      gridio::given_integer(w.i1), gridio::given_integer(w.i2),
                                      gridio::given_integer(w.y_stride),
                                      gridio::given_integer(w.j1), gridio::given_integer(w.j2)});
        return gridthin::thin_grid(grid, answers, output_of(output));
    });
}

FixOutcome fix_step(const StepFile& input, const FixValues& f, const StepFile& output,
                    const Transcript& transcript) {
    const Progress progress = reading_progress("slopefix", input.path);
    return in_library(transcript, [&] {
        gridio::GivenAnswers given({f.hwave, f.hmin, f.thres});
        const slopefix::FixAnswers answers = slopefix::ask_fix_answers(given);
        ask_input_name(input);
        gridio::Grid grid;
        gridio::read_grid(grid, input.path, gridio::InputFile::may_be_replaced);
        FixOutcome outcome;
        outcome.result = slopefix::correct_and_write(grid, answers, output_of(output));
        if (outcome.result.step.idt > 0) {
            outcome.longitude = grid.x(outcome.result.step.idt);
            outcome.latitude = grid.y(outcome.result.step.jdt);
        }
        return outcome;
    });
}

namespace {

constexpr std::size_t label_width = 14;  // rasterimport's header labels

// A header line as rasterimport echoes it: the label padded to its field, then the value.
template <class Value>
void echo_header_line(std::string_view label, Value value) {
    std::string field(label);
    field.resize(label_width, ' ');
    gridio::freewrite(gridio::stdout_unit, field, value);
}

// Rows of the raster read at once: as many as the budget's quarter holds, from 1 row to
// 4 Mi values (32 MiB).
std::size_t batch_rows(std::int32_t columns) {
    const std::uint64_t values =
        std::clamp<std::uint64_t>(gridio::memory_budget() / 4 / 8, 1, std::uint64_t{4} << 20);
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

constexpr int grid_unit = 2;  // rasterimport's unit for the grid file

}  // namespace

ImportOutcome import_step(const RasterSource& source, const StepFile& raster,
                          const StepFile& output, const Transcript& transcript) {
    // The share of the source read, by its rows: GDAL's reading has no one position.
    std::atomic<long long> rows_read{0};
    const long long size = file_size(raster.path);
    const long long rows_in_all = std::max(source.rows(), 1);
    const Progress progress("import", size, [&] { return rows_read.load() * size / rows_in_all; });
    return in_library(transcript, [&] {
        const RasterHeaderText text = source.header();
        gridio::prompt(" Bathymetry filename: ");
        gridio::echo_answer(raster.shown);
        rasterimport::RasterHeader h{text.columns,  text.rows, gridio::east_of_zero(text.x_origin),
                                     text.y_origin, text.cell, text.no_data};
        echo_header_line("ncols", h.nx);
        echo_header_line("nrows", h.ny);
        echo_header_line(text.x_label, h.x_origin);
        echo_header_line(text.y_label, h.y_origin);
        echo_header_line("cellsize", h.cell);
        echo_header_line("NODATA_value", h.nodata);
        const float substitute = 0.0f;

        // The grid is written as the rows are read, so the no-data count that rasterimport
        // shows before it asks for the grid's name is shown after the grid is written.
        std::string after_rows;
        gridio::unitopen(grid_unit, output.path, false);
        rasterimport::write_grid_start(grid_unit, h);
        const auto columns = static_cast<std::size_t>(h.nx);
        const auto rows_in_raster = static_cast<std::size_t>(h.ny);
        const std::size_t per_batch = batch_rows(h.nx);
        // Two batches: the next is read (and its no-data values counted) on a thread of its
        // own while the rows of this one are formatted and written.
        std::unique_ptr<double[]> batches[2] = {
            std::unique_ptr<double[]>(new double[per_batch * columns]),
            std::unique_ptr<double[]>(
                new double[rows_in_raster > per_batch ? per_batch * columns : 1])};
        const auto read_batch = [&](std::size_t first, double* into) {
            const std::size_t rows = std::min(per_batch, rows_in_raster - first);
            BatchRead read{source.read_rows(static_cast<int>(first), static_cast<int>(rows), into),
                           0};
            if (read.outcome.end == RowsEnd::read)
                read.no_data =
                    static_cast<std::uint64_t>(std::count(into, into + rows * columns, h.nodata));
            return read;
        };
        ImportOutcome outcome{h.nx, h.ny, 0};
        std::future<BatchRead> next =
            std::async(std::launch::async, read_batch, std::size_t{0}, batches[0].get());
        for (std::size_t first = 0, k = 0; first < rows_in_raster; first += per_batch, ++k) {
            const std::size_t rows = std::min(per_batch, rows_in_raster - first);
            const BatchRead read = next.get();
            end_on_unread_rows(read.outcome, raster.shown);
            outcome.no_data += read.no_data;
            double* values = batches[k % 2].get();
            if (first + per_batch < rows_in_raster)
                next = std::async(std::launch::async, read_batch, first + per_batch,
                                  batches[(k + 1) % 2].get());
            rasterimport::write_depth_rows(grid_unit, values, rows, columns, h.nodata, substitute,
                                           gridio::thread_count());
            rows_read += static_cast<long long>(rows);
        }
        // rasterimport's counter of 32 bits.
        gridio::freewrite(gridio::stdout_unit, "NODATA points",
                          static_cast<std::int32_t>(static_cast<std::uint32_t>(outcome.no_data)));
        gridio::freewrite(gridio::stdout_unit, "NODATA substitute", substitute);
        gridio::prompt("Nerivale bathymetry filename: ");
        gridio::echo_answer(output.shown);
        gridio::unitclose(grid_unit);
        return outcome;
    });
}

ImportOutcome import_text_step(const StepFile& raster, const StepFile& output,
                               const Transcript& transcript) {
    const Progress progress = reading_progress("rasterimport", raster.path);
    return in_library(transcript, [&] {
        rasterimport::TextImport import;
        gridio::prompt(" Bathymetry filename: ");
        gridio::echo_answer(raster.shown);
        import.read(raster.path);
        gridio::prompt("Nerivale bathymetry filename: ");
        gridio::echo_answer(output.shown);
        import.write(output.path);
        return ImportOutcome{import.header().nx, import.header().ny,
                             static_cast<std::uint32_t>(import.nodata_count())};
    });
}

namespace {
bool stop_requested() {
    return interrupted() != 0;
}
}  // namespace

void stop_library_steps_on_interrupt() {
    gridio::watch_stop_requests(stop_requested);
}

}  // namespace bathygrid
