// The grid file of a header-labelled raster: its counts, its nodes' coordinates and its
// rows of depths, the heights negated and the no-data values replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "gridio/extended.h"

namespace rasterimport {

// What the raster's header gives: the counts, the first node's place (the X origin already
// moved east of zero), the cell size and the no-data value.
struct RasterHeader {
    std::int32_t nx = 0;
    std::int32_t ny = 0;
    double x_origin = 0;
    double y_origin = 0;
    double cell = 0;
    double nodata = 0;
};

// The unit of the grid file rasterimport writes, and the value no-data cells become.
inline constexpr int grid_file_unit = 2;
inline constexpr float nodata_substitute = 0.0f;

// Writes a header line on the console as rasterimport echoes it: the label in a field of
// 14 characters (cut or padded with blanks), then the value.
void show_header_line(std::string_view label, std::int32_t value);
void show_header_line(std::string_view label, double value);

// Writes the "NODATA points" line, `count` as rasterimport's 32-bit counter shows it
// (modulo 2^32), and the "NODATA substitute" line.
void show_nodata(std::uint64_t count);

// Writes the counts and the coordinates of the grid file of `header` on `unit`: X from the
// origin east, then Y from the northern row down, each origin + index × cell formed with a
// 64-bit significand and rounded once. Every failure is fatal.
void write_grid_start(int unit, const RasterHeader& header);

// The nodes a grid file keeps along one axis of the raster's grid: `count` of them, the
// k-th at index `first` + k × `step`, counted from the western column or from the northern
// row southward; a fractional index lies between two nodes, as the centre of a block does.
struct KeptNodes {
    std::int32_t count = 0;
    gridio::extended first = 0;
    std::int32_t step = 1;
};

// As write_grid_start, with only the nodes `x` and `y` keep, each coordinate origin +
// index × cell formed with a 64-bit significand and rounded once.
void write_grid_start(int unit, const RasterHeader& header, const KeptNodes& x, const KeptNodes& y);

// Writes `rows` raster rows of `columns` values each, stored one after another from
// `values`, on `unit` as rows of depths with two decimals: a value equal to `nodata` is
// written as `substitute`, and every height negated into a depth. Formats on `threads`
// threads. Every failure is fatal.
void write_depth_rows(int unit, const double* values, std::size_t rows, std::size_t columns,
                      double nodata, float substitute, unsigned threads);

}  // namespace rasterimport
