#include "rasterimport/raster_grid.h"

#include <string>

#include "gridio/extended.h"
#include "gridio/layouts.h"
#include "gridio/records.h"
#include "gridio/row_writer.h"
#include "gridio/units.h"

namespace rasterimport {

namespace {

// Origin + index × cell size, formed with a 64-bit significand and rounded once.
double coordinate(double origin, gridio::extended index, double cell) {
    return static_cast<double>(static_cast<gridio::extended>(origin) + index * cell);
}

constexpr std::size_t label_width = 14;

// The label in its field of label_width characters.
std::string label_field(std::string_view label) {
    std::string field(label.substr(0, label_width));
    field.resize(label_width, ' ');
    return field;
}

}  // namespace

void show_header_line(std::string_view label, std::int32_t value) {
    gridio::freewrite(gridio::stdout_unit, label_field(label), value);
}

void show_header_line(std::string_view label, double value) {
    gridio::freewrite(gridio::stdout_unit, label_field(label), value);
}

void show_nodata(std::uint64_t count) {
    gridio::freewrite(gridio::stdout_unit, "NODATA points",
                      static_cast<std::int32_t>(static_cast<std::uint32_t>(count)));
    gridio::freewrite(gridio::stdout_unit, "NODATA substitute", nodata_substitute);
}

void write_grid_start(int unit, const RasterHeader& h) {
    write_grid_start(unit, h, {h.nx, 0, 1}, {h.ny, 0, 1});
}

void write_grid_start(int unit, const RasterHeader& h, const KeptNodes& x, const KeptNodes& y) {
    gridio::freewrite(unit, x.count, y.count);
    for (std::int32_t k = 0; k < x.count; ++k)
        gridio::fieldwrite(
            unit, gridio::coordinate_layout,
            {coordinate(h.x_origin, x.first + static_cast<gridio::extended>(k) * x.step, h.cell)});
    // Row j (from 0 at the south) lies j cells north of the Y origin; the file lists the
    // northern row first.
    for (std::int32_t k = 0; k < y.count; ++k)
        gridio::fieldwrite(
            unit, gridio::coordinate_layout,
            {coordinate(h.y_origin,
                        (h.ny - 1) - (y.first + static_cast<gridio::extended>(k) * y.step),
                        h.cell)});
}

void write_depth_rows(int unit, const double* values, std::size_t rows, std::size_t columns,
                      double nodata, float substitute, unsigned threads) {
    // The no-data values are replaced as they are formatted, in the same pass.
    const auto depth_row = [values, columns, nodata, substitute](std::size_t k) {
        const double* row = values + k * columns;
        return [row, nodata, substitute](std::size_t i) {
            return -(row[i] == nodata ? static_cast<double>(substitute) : row[i]);
        };
    };
    gridio::write_rows(unit, gridio::depth_layout_2, {rows, columns}, depth_row, nullptr, threads);
}

}  // namespace rasterimport
