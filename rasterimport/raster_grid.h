// The grid file of a header-labelled raster: its counts, its nodes' coordinates and its
// rows of depths, the heights negated and the no-data values replaced.
#pragma once

#include <cstddef>
#include <cstdint>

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

// Writes the counts and the coordinates of the grid file of `header` on `unit`: X from the
// origin east, then Y from the northern row down, each origin + index × cell formed with a
// 64-bit significand and rounded once. Every failure is fatal.
void write_grid_start(int unit, const RasterHeader& header);

// Writes `rows` raster rows of `columns` values each, stored one after another from
// `values`, on `unit` as rows of depths with two decimals: a value equal to `nodata` is
// written as `substitute`, and every height negated into a depth. Formats on `threads`
// threads. Every failure is fatal.
void write_depth_rows(int unit, const double* values, std::size_t rows, std::size_t columns,
                      double nodata, float substitute, unsigned threads);

}  // namespace rasterimport
