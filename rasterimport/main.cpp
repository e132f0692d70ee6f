// rasterimport: turns a header-labelled elevation raster into a grid file, replacing
// no-data values by 0 and negating heights into depths.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>

#include "gridio/frame.h"
#include "gridio/gridfile.h"
#include "gridio/records.h"
#include "gridio/row_reading.h"
#include "gridio/row_writer.h"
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

// Replaces every value equal to `nodata` by `substitute`, on every core, and counts them
// (modulo 2^32, as a 32-bit counter would).
std::int32_t replace_nodata(Grid& bat, double nodata, float substitute) {
    const std::size_t nodes = static_cast<std::size_t>(bat.nx) * static_cast<std::size_t>(bat.ny);
    const unsigned threads = std::min(thread_count(), max_together);
    std::uint64_t counts[max_together] = {};
    run_together(threads, [&](unsigned t) {
        const std::size_t from = nodes / threads * t;
        const std::size_t to = t + 1 == threads ? nodes : nodes / threads * (t + 1);
        std::uint64_t count = 0;
        for (std::size_t k = from; k < to; ++k) {
            if (bat.d[k] == nodata) {
                bat.d[k] = substitute;
                ++count;
            }
        }
        counts[t] = count;
    });
    std::uint64_t total = 0;
    for (unsigned t = 0; t < threads; ++t) total += counts[t];
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(total));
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

    // The raster lists its rows from north to south: its first row is the grid's row ny.
    Grid bat;
    allocate_depths(bat, nx, ny);  // zero: null values and a slash leave 0
    read_rows(raster_unit, nx, ny, RowPlaces{bat.row(ny), -std::ptrdiff_t{nx}});

    const std::int32_t nodata_count = replace_nodata(bat, nodata, substitute);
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
    // Heights become depths as they are written; row k of the file is row ny - k.
    const auto depth_row = [&bat, ny](std::size_t k) {
        const double* values = bat.row(ny - static_cast<std::ptrdiff_t>(k));
        return [values](std::size_t i) { return -values[i]; };
    };
    write_rows(grid_unit, depth_layout_2,
               {static_cast<std::size_t>(ny), static_cast<std::size_t>(nx)}, depth_row);
    unitclose(raster_unit);
    unitclose(grid_unit);
}

}  // namespace

int main() {
    run_program(body);
}
