// rasterimport: turns a header-labelled elevation raster into a grid file, replacing
// no-data values by 0 and negating heights into depths.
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

using namespace gridio;

namespace {

constexpr int raster_unit = 1;
constexpr int grid_unit = 2;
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
    freewrite(stdout_unit, std::string_view(line.label, label_width), value);
}

// Origin + index × cell size, formed with a 64-bit significand and rounded once.
double coordinate(double origin, std::int64_t index, double cell) {
    return static_cast<double>(static_cast<extended>(origin) + static_cast<extended>(index) * cell);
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

// The count as a 32-bit counter holds it: modulo 2^32.
std::int32_t as_counter(std::uint64_t count) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(count));
}

// The raster's values: held in memory (`bat`), or, when the memory budget does not hold
// them and the raster is a regular file, left in the file and read again as they are
// written.
struct RasterValues {
    Grid bat;
    std::unique_ptr<RowsInFile> in_file;
};

// Reads every value of the raster's ny rows of nx values, replaces the no-data values
// by `substitute` and returns how many there were (modulo 2^32). Values left in the file
// are only counted here and replaced as they are written.
std::int32_t read_values(RasterValues& v, std::int32_t nx, std::int32_t ny, double nodata,
                         float substitute) {
    if (leaves_values_in_file(raster_unit, nx, ny)) {
        v.in_file = std::make_unique<RowsInFile>();
        std::uint64_t count = 0;
        v.in_file->scan(raster_unit, nx, ny, memory_budget(),
                        [&](const double* values, std::int64_t, std::size_t rows) {
                            count += visit_nodata<NoData::count>(
                                values, rows * static_cast<std::size_t>(nx), nodata, substitute);
                        });
        return as_counter(count);
    }
    // The raster lists its rows from north to south: its first row is the grid's row ny.
    allocate_depths(v.bat, nx, ny);  // zero: null values and a slash leave 0
    read_rows(raster_unit, nx, ny, RowPlaces{v.bat.row(ny), -std::ptrdiff_t{nx}});
    const std::size_t nodes = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
    return as_counter(visit_nodata<NoData::replace>(v.bat.d.get(), nodes, nodata, substitute));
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
        // The no-data values are replaced as they are formatted, in the same pass.
        const auto depth_row = [batch, columns, nodata, substitute](std::size_t k) {
            const double* values = batch + k * columns;
            return [values, nodata, substitute](std::size_t i) {
                return -(values[i] == nodata ? static_cast<double>(substitute) : values[i]);
            };
        };
        write_rows(grid_unit, depth_layout_2, {rows, columns}, depth_row, nullptr,
                   v.in_file->writing_threads(thread_count()));
    }
}

void body() {
    NameField name{};
    prompt(" Bathymetry filename: ");
    read_name_field(name);
    unitopen(raster_unit, name.data(), name.size(), true);
    keep_from_output(raster_unit);

    HeaderLine line{};
    std::int32_t nx = 0, ny = 0;
    double x_origin = 0, y_origin = 0, cell = 0, nodata = 0;
    read_header_line(line, nx);
    check_grid_count(nx);
    echo_header_line(line, nx);
    read_header_line(line, ny);
    check_grid_count(ny);
    echo_header_line(line, ny);
    read_header_line(line, x_origin);
    x_origin = east_of_zero(x_origin);
    echo_header_line(line, x_origin);
    read_header_line(line, y_origin);
    echo_header_line(line, y_origin);
    read_header_line(line, cell);
    echo_header_line(line, cell);
    read_header_line(line, nodata);
    echo_header_line(line, nodata);
    const float substitute = 0.0f;

    RasterValues values;
    const std::int32_t nodata_count = read_values(values, nx, ny, nodata, substitute);
    freewrite(stdout_unit, "NODATA points", nodata_count);
    freewrite(stdout_unit, "NODATA substitute", substitute);

    prompt("Nerivale bathymetry filename: ");
    read_name_field(name);
    unitopen(grid_unit, name.data(), name.size(), false);
    freewrite(grid_unit, nx, ny);
    for (std::int32_t i = 1; i <= nx; ++i)
        fieldwrite(grid_unit, coordinate_layout, {coordinate(x_origin, i - 1, cell)});
    // Row j lies j - 1 cells north of the Y origin; the file lists the northern row first.
    for (std::int32_t j = ny; j >= 1; --j)
        fieldwrite(grid_unit, coordinate_layout, {coordinate(y_origin, j - 1, cell)});
    write_depths(values, nx, ny, nodata, substitute);
    unitclose(raster_unit);
    unitclose(grid_unit);
}

}  // namespace

int main() {
    run_program(body);
}
