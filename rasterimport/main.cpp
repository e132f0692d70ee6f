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
#include "gridio/row_writer.h"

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
    for (std::int32_t j = ny; j >= 1; --j) {
        FreeRead row(raster_unit);
        row.items(bat.row(j), static_cast<std::size_t>(nx));
        row.end();
    }

    std::int32_t nodata_count = 0;
    const std::size_t nodes = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
    for (std::size_t k = 0; k < nodes; ++k) {
        if (bat.d[k] == nodata) {
            bat.d[k] = substitute;
            ++nodata_count;
        }
    }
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
