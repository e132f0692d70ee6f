#include "bathygrid/map_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace bathygrid {

namespace {

double mean_step(const std::vector<double>& coordinates) {
    return std::fabs(coordinates.back() - coordinates.front()) /
           static_cast<double>(coordinates.size() - 1);
}

}  // namespace

RasterFrame raster_frame(const std::vector<double>& x, const std::vector<double>& y) {
    const double dx = mean_step(x), dy = mean_step(y);
    const double west = std::min(x.front(), x.back()) - dx / 2;
    const double north = std::max(y.front(), y.back()) + dy / 2;
    // The file lists a row's nodes from its first column and its rows from the last row.
    return {west, north, dx, dy, x.front() > x.back(), y.back() < y.front()};
}

std::string projection_for(double south, double north, double width_cm) {
    const bool polar = std::max(std::fabs(south), std::fabs(north)) > mercator_limit;
    char text[32];
    std::snprintf(text, sizeof text, "%c%gc", polar ? 'Q' : 'M', width_cm);
    return text;
}

}  // namespace bathygrid
