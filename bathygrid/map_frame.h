// Where a grid's map lies: the raster of depths handed to GMT, placed west to east and
// north to south whatever order the grid file lists its nodes in, and the projection it is
// drawn in.
#pragma once

#include <string>
#include <vector>

namespace bathygrid {

// The raster of a grid: its western and northern edges, its cell sizes, and whether a
// row's depths go into it reversed (the grid's longitudes run east to west, as a window
// taken with a negative stride gives them) or its rows do (latitudes listed south first).
struct RasterFrame {
    double west, north, dx, dy;
    bool reverse_columns, reverse_rows;
};

// The frame of a grid with the node coordinates `x` (columns) and `y` (rows from the
// south, as GridSummary holds them), at least 2 of each; cells take the mean spacing.
RasterFrame raster_frame(const std::vector<double>& x, const std::vector<double>& y);

// The latitude beyond which a map is drawn in a cylindrical equidistant projection rather
// than Mercator, which cannot reach the poles.
constexpr double mercator_limit = 80;

// GMT's -J argument for a map `width_cm` wide of latitudes from `south` to `north`:
// Mercator ("M16c") within mercator_limit of the equator, else cylindrical equidistant
// ("Q16c").
std::string projection_for(double south, double north, double width_cm);

}  // namespace bathygrid
