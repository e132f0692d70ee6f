#include "rasterimport/text_import.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>

#include "gridio/frame.h"
#include "gridio/gridfile.h"
#include "gridio/memory_budget.h"
#include "gridio/records.h"
#include "gridio/row_reading.h"
#include "gridio/row_writer.h"
#include "gridio/rows_in_file.h"
#include "gridio/threads.h"
#include "gridio/together.h"
#include "rasterimport/raster_grid.h"

using namespace gridio;

namespace rasterimport {

namespace {

constexpr int raster_unit = 1;
constexpr int grid_unit = grid_file_unit;
constexpr std::size_t label_width = 14;

struct HeaderLine {
    char label[label_width];
};

// Reads one header line (a label and a value) and leaves the echo to the caller.
template <class Value>
void read_header_line(HeaderLine& line, Value& value) {
    freeread(raster_unit, TextItem{line.label, label_width}, value);
}

template <class Value>
void echo_header_line(const HeaderLine& line, Value value) {
    show_header_line(std::string_view(line.label, label_width), value);
}

// Whether the no-data values are only counted or also replaced.
enum class NoData { count, replace };

// Counts the `nodes` values from `values` on that equal `nodata`, on every core, and with
// NoData::replace replaces them by `substitute`.
template <NoData what>
std::uint64_t visit_nodata(
    std::conditional_t<what == NoData::replace, double*, const double*> values, std::size_t nodes,
    double nodata, float substitute) {
    const unsigned threads = std::min(thread_count(), max_together);
    std::uint64_t counts[max_together] = {};
    run_together(threads, [&](unsigned t) {
        const std::size_t from = nodes / threads * t;
        const std::size_t to = t + 1 == threads ? nodes : nodes / threads * (t + 1);
        std::uint64_t count = 0;
        for (std::size_t k = from; k < to; ++k) {
            if (values[k] == nodata) {
                if constexpr (what == NoData::replace) values[k] = substitute;
                ++count;
            }
        }
        counts[t] = count;
    });
    std::uint64_t total = 0;
    for (unsigned t = 0; t < threads; ++t) total += counts[t];
    return total;
}

// The raster's values: held in memory (`bat`), or, when the memory budget does not hold
// them and the raster is a regular file, left in the file and read again as they are
// written.
struct RasterValues {
    Grid bat;
    std::unique_ptr<RowsInFile> in_file;
};

// Reads every value of the raster's ny rows of nx values, replaces the no-data values
// by `substitute` and returns how many there were. Values left in the file
// are only counted here and replaced as they are written.
std::uint64_t read_values(RasterValues& v, std::int32_t nx, std::int32_t ny, double nodata,
                          float substitute) {
    if (leaves_values_in_file(raster_unit, nx, ny)) {
        v.in_file = std::make_unique<RowsInFile>();
        std::uint64_t count = 0;
        v.in_file->scan(raster_unit, nx, ny, memory_budget(),
                        [&](const double* values, std::int64_t, std::size_t rows) {
                            count += visit_nodata<NoData::count>(
                                values, rows * static_cast<std::size_t>(nx), nodata, substitute);
                        });
        return count;
    }
    // The raster lists its rows from north to south: its first row is the grid's row ny.
    allocate_depths(v.bat, nx, ny);  // zero: null values and a slash leave 0
    read_rows(raster_unit, nx, ny, RowPlaces{v.bat.row(ny), -std::ptrdiff_t{nx}});
    const std::size_t nodes = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
    return visit_nodata<NoData::replace>(v.bat.d.get(), nodes, nodata, substitute);
}

// Writes the depth rows of the grid file: the raster's rows as they come, no-data values
// replaced (when they are still in the file) and heights negated into depths.
void write_depths(RasterValues& v, std::int32_t nx, std::int32_t ny, double nodata,
                  float substitute) {
    const auto columns = static_cast<std::size_t>(nx);
    if (!v.in_file) {
        // Row k of the file is row ny - k.
        const auto depth_row = [&bat = v.bat, ny](std::size_t k) {
            const double* values = bat.row(ny - static_cast<std::ptrdiff_t>(k));
            return [values](std::size_t i) { return -values[i]; };
        };
        write_rows(grid_unit, depth_layout_2, {static_cast<std::size_t>(ny), columns}, depth_row);
        return;
    }
    const std::size_t batch_rows = v.in_file->batch_rows();
    for (std::size_t first = 0; first < static_cast<std::size_t>(ny); first += batch_rows) {
        const std::size_t rows = std::min(batch_rows, static_cast<std::size_t>(ny) - first);
        const double* batch =
            v.in_file->read_again(raster_unit, static_cast<std::int64_t>(first), 1, rows);
        rasterimport::write_depth_rows(grid_unit, batch, rows, columns, nodata, substitute,
                                       v.in_file->writing_threads(thread_count()));
    }
}

}  // namespace

struct TextImport::Values : RasterValues {};

TextImport::TextImport() : values_(std::make_unique<Values>()) {}
TextImport::~TextImport() = default;

void TextImport::read(std::string_view raster) {
    unitopen(raster_unit, raster, true);
    keep_from_output(raster_unit);

    HeaderLine line{};
    RasterHeader& h = header_;
    read_header_line(line, h.nx);
    check_grid_count(h.nx);
    echo_header_line(line, h.nx);
    read_header_line(line, h.ny);
    check_grid_count(h.ny);
    echo_header_line(line, h.ny);
    read_header_line(line, h.x_origin);
    h.x_origin = east_of_zero(h.x_origin);
    echo_header_line(line, h.x_origin);
    read_header_line(line, h.y_origin);
    echo_header_line(line, h.y_origin);
    read_header_line(line, h.cell);
    echo_header_line(line, h.cell);
    read_header_line(line, h.nodata);
    echo_header_line(line, h.nodata);

    nodata_count_ = read_values(*values_, h.nx, h.ny, h.nodata, nodata_substitute);
    show_nodata(nodata_count_);
}

void TextImport::write(std::string_view grid) {
    unitopen(grid_unit, grid, false);
    write_grid_start(grid_unit, header_);
    write_depths(*values_, header_.nx, header_.ny, header_.nodata, nodata_substitute);
    unitclose(raster_unit);
    unitclose(grid_unit);
}

}  // namespace rasterimport
